import { signOut } from "@/lib/commands";
import { sessionTokenStore } from "@/lib/sessionTokenStore";

/**
 * Ends the session: tells the account server (whatever it answers) and
 * forgets the kept token. The native side drops its own token regardless.
 */
export async function endSession(): Promise<void> {
  try {
    await signOut();
  } catch {
    // The server's answer changes nothing here.
  }
  try {
    await sessionTokenStore.clear();
  } catch {
    // Nothing kept to clear.
  }
}
