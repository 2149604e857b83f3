import { themeStore } from "./themeStore";

/** Runs before the first frame: the stored theme, and no web-view context menu anywhere. */
export function prepareDocument(doc: Document = document): void {
  themeStore.apply(themeStore.read());
  doc.addEventListener("contextmenu", (event) => event.preventDefault());
}
