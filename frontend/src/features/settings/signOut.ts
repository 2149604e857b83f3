import { signOut } from "@/lib/commands";
import { sessionTokenStore } from "@/lib/sessionTokenStore";

/**
 * Ends the session: tells the account server (whatever it answers), forgets the
 * kept token and reloads, so the sign-in gate starts from scratch.
 */
export async function signOutAndReload(reload: () => void = () => window.location.reload()): Promise<void> {
  try {
    await signOut();
  } catch {
    // The native side drops its token regardless.
  }
  try {
    await sessionTokenStore.clear();
  } catch {
    // Nothing kept to clear.
  }
  reload();
}
