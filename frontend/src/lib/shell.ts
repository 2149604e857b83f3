// The shell's own services the page uses, through the plugin keys of the bridge.
import { invoke, listen, type Unlisten } from "./ipc";

/** What the updater's check describes when a newer release exists. */
export interface UpdateDescription {
  /** Handle of the pending update on the native side. */
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  notes?: string | null;
  body?: string | null;
}

export const appVersion = () => invoke<string>("plugin:app|version");

/** Resolves with null when no newer release exists. */
export const checkUpdate = () => invoke<UpdateDescription | null>("plugin:updater|check");

/** The event on which the native side sends the messages of progress channel `n`. */
export const progressEvent = (n: number) => `updater://download-progress/${n}`;
let nextChannel = 1;

/**
 * Downloads, verifies and installs the update. Its progress messages
 * ({event: "Started" | "Progress" | "Finished", data}) go to `onProgress`
 * through a channel that lives as long as the call.
 */
export async function downloadAndInstall(
  update: UpdateDescription,
  onProgress: (message: unknown) => void = () => {},
): Promise<null> {
  const channel = nextChannel++;
  const stop = await listen(progressEvent(channel), onProgress);
  try {
    return await invoke<null>("plugin:updater|download_and_install", { rid: update.rid, onEvent: channel });
  } finally {
    await stop().catch(() => {});
  }
}

export const restartApp = () => invoke<null>("plugin:process|restart");

/** Events sent to any target; resolves with the operation that stops listening. */
export const listenEvent = (event: string, handler: (payload: unknown) => void): Promise<Unlisten> =>
  listen(event, handler);

export type { Unlisten };

export const CHECK_FOR_UPDATES_EVENT = "check-for-updates";

/** Opens a web, mail or telephone link in the system's default program. */
export const openUrl = (url: string) => invoke<null>("plugin:opener|open_url", { url });
