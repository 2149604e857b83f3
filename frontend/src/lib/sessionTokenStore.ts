// The session token lives in the platform's protected per-user storage, kept by
// the native side; it never touches the web view's storage.
import { clearSessionToken, loadSessionToken, saveSessionToken } from "./commands";

export const sessionTokenStore = {
  save: (token: string): Promise<void> => saveSessionToken(token).then(() => undefined),
  load: async (): Promise<string | null> => {
    const token = await loadSessionToken();
    return typeof token === "string" ? token : null;
  },
  clear: (): Promise<void> => clearSessionToken().then(() => undefined),
};

/**
 * Saves the token after a sign-in. Where no protected storage is available
 * nothing is kept and the user is still signed in for this run.
 */
export async function keepSessionToken(token: string): Promise<void> {
  try {
    await sessionTokenStore.save(token);
  } catch {
    // Not kept: the next start shows the landing page again.
  }
}
