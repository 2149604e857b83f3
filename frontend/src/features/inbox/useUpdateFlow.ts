import { useCallback, useEffect, useRef, useState } from "react";
import { CHECK_FOR_UPDATES_EVENT, listenEvent, type Unlisten } from "@/lib/shell";
import { checkForUpdate, installUpdate, type UpdateCheckResult } from "./updates";

/** How long a menu check's "up to date" or error result stays on screen. */
export const BANNER_TIMEOUT_MS = 4000;

/**
 * The update banner's state for the inbox window: one silent check when first
 * shown, a visible check on each "Check for Updates…" from the menu, and the
 * installation.
 */
export function useUpdateFlow() {
  const [banner, setBanner] = useState<UpdateCheckResult | null>(null);
  const [installing, setInstalling] = useState(false);
  const shown = useRef(false);
  const silentStarted = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    shown.current = true;
    if (!silentStarted.current) {
      silentStarted.current = true;
      checkForUpdate().then((result) => {
        // Only an offered update is worth interrupting the user for.
        if (shown.current && result.status === "available") setBanner(result);
      });
    }

    let stopped = false;
    let stop: Unlisten | null = null;
    const onMenuCheck = async () => {
      if (stopped) return;
      setBanner({ status: "checking" });
      const result = await checkForUpdate();
      if (!shown.current) return;
      setBanner(result);
      if (result.status !== "available") {
        const timer = setTimeout(() => {
          timers.current.delete(timer);
          // Remove only this check's own result; a newer one stays.
          setBanner((current) => (current === result ? null : current));
        }, BANNER_TIMEOUT_MS);
        timers.current.add(timer);
      }
    };
    listenEvent(CHECK_FOR_UPDATES_EVENT, onMenuCheck).then(
      (unlisten) => {
        if (stopped) void unlisten().catch(() => {});
        else stop = unlisten;
      },
      () => {},
    );

    const pending = timers.current;
    return () => {
      shown.current = false;
      stopped = true;
      if (stop) void stop().catch(() => {});
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const install = useCallback(async () => {
    if (banner?.status !== "available") return;
    setInstalling(true);
    try {
      await installUpdate(banner.update);
    } catch (e) {
      if (!shown.current) return;
      setInstalling(false);
      setBanner({ status: "error", message: String(e) });
    }
  }, [banner]);

  const dismiss = useCallback(() => setBanner(null), []);

  return { banner, installing, install, dismiss };
}
