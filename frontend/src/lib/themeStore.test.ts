import { describe, expect, it, vi } from "vitest";
import { installColorScheme } from "@/test/matchMedia";
import { prepareDocument } from "./startup";
import { THEME_KEY, themeStore } from "./themeStore";

const isDark = () => document.documentElement.classList.contains("dark");

describe("themeStore.read", () => {
  it.each([
    [null, "system"],
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["Dark", "system"],
    [" dark", "system"],
    ["", "system"],
    ["blue", "system"],
  ])("stored %j reads as %j", (stored, expected) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    expect(themeStore.read()).toBe(expected);
  });
});

describe("themeStore.apply", () => {
  it.each([
    ["light", false, false],
    ["light", true, false],
    ["dark", false, true],
    ["dark", true, true],
    ["system", false, false],
    ["system", true, true],
  ] as const)("%s with the system dark=%s gives dark=%s", (preference, systemDark, expected) => {
    installColorScheme(systemDark);
    document.documentElement.classList.toggle("dark", !expected);
    themeStore.apply(preference);
    expect(isDark()).toBe(expected);
  });
});

describe("themeStore.save", () => {
  it("stores and applies at once", () => {
    installColorScheme(false);
    themeStore.save("dark");
    expect(localStorage.getItem(THEME_KEY)).toBe("dark");
    expect(isDark()).toBe(true);
    themeStore.save("light");
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(isDark()).toBe(false);
  });
});

describe("themeStore.watch", () => {
  it("calls back on a system change only while the stored preference is system", () => {
    const scheme = installColorScheme(false);
    const callback = vi.fn();
    const stop = themeStore.watch(callback);

    localStorage.setItem(THEME_KEY, "system");
    scheme.setDark(true);
    expect(callback).toHaveBeenCalledTimes(1);

    localStorage.setItem(THEME_KEY, "light");
    scheme.setDark(false);
    expect(callback).toHaveBeenCalledTimes(1);

    stop();
    expect(scheme.listenerCount()).toBe(0);
    localStorage.setItem(THEME_KEY, "system");
    scheme.setDark(true);
    expect(callback).toHaveBeenCalledTimes(1);
  });

  it("does not repaint on its own when nobody watches", () => {
    const scheme = installColorScheme(false);
    localStorage.setItem(THEME_KEY, "system");
    themeStore.apply(themeStore.read());
    scheme.setDark(true);
    expect(isDark()).toBe(false);
  });
});

describe("prepareDocument", () => {
  it("applies the stored theme before anything renders", () => {
    installColorScheme(false);
    localStorage.setItem(THEME_KEY, "dark");
    prepareDocument(document);
    expect(isDark()).toBe(true);
  });

  it("cancels every context menu, text fields included", () => {
    installColorScheme(false);
    prepareDocument(document);
    const input = document.createElement("input");
    document.body.append(input);
    for (const target of [document.body, input]) {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    }
    input.remove();
  });
});
