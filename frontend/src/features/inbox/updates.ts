import { errorText } from "@/lib/friendlyError";
import { checkUpdate, downloadAndInstall, restartApp, type UpdateDescription } from "@/lib/shell";

export type UpdateCheckResult =
  | { status: "checking" }
  | { status: "available"; version: string; notes: string; update: UpdateDescription }
  | { status: "upToDate" }
  | { status: "error"; message: string };

/** Never rejects: a failed check is an "error" result. */
export async function checkForUpdate(): Promise<UpdateCheckResult> {
  try {
    const update = await checkUpdate();
    if (!update) return { status: "upToDate" };
    return { status: "available", version: update.version, notes: update.notes ?? update.body ?? "", update };
  } catch (e) {
    return { status: "error", message: errorText(e) };
  }
}

/** Downloads, verifies and installs the update, then restarts into it; rejects with the failure's text. */
export async function installUpdate(update: UpdateDescription): Promise<void> {
  try {
    await downloadAndInstall(update);
    await restartApp();
  } catch (e) {
    throw errorText(e);
  }
}
