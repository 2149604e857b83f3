import { endSession } from "@/lib/session";

/** Ends the session and reloads, so the sign-in gate starts from scratch. */
export async function signOutAndReload(reload: () => void = () => window.location.reload()): Promise<void> {
  await endSession();
  reload();
}
