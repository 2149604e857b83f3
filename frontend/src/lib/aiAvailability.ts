// Whether the local AI assistant can be offered. One probe is shared by every
// screen for the page's life; a failed probe sticks (no retry storm) until
// resetAiAvailability, which the AI settings tab calls when it closes.
import { useEffect, useState } from "react";
import { aiDetectProviders, aiGetSettings } from "./commands";
import { friendlyError } from "./friendlyError";
import type { AiSettings, DetectedProvider } from "./types";

export interface AiAvailability {
  available: boolean;
  loading: boolean;
  /** Why the probe failed (such as a damaged memory database); null when it did not. */
  error: string | null;
}

let cached: boolean | undefined;
let probe: Promise<boolean> | null = null;

export function isAiAvailable(providers: DetectedProvider[], settings: AiSettings): boolean {
  const running = Array.isArray(providers) && providers.some((p) => p?.running === true);
  const model = settings?.model;
  return running && typeof model === "string" && model.length > 0;
}

function sharedProbe(): Promise<boolean> {
  if (probe) return probe;
  const current = Promise.all([aiDetectProviders(), aiGetSettings()]).then(([providers, settings]) =>
    isAiAvailable(providers, settings),
  );
  probe = current;
  current.then(
    (available) => {
      // A reset while this probe ran makes its answer stale for the cache.
      if (probe === current) {
        cached = available;
        probe = null;
      }
    },
    () => {
      // Keep the failed probe as the shared one: nothing is cached, nobody retries.
    },
  );
  return current;
}

export function resetAiAvailability(): void {
  cached = undefined;
  probe = null;
}

export function useAiAvailability(): AiAvailability {
  const [state, setState] = useState<AiAvailability>(() =>
    cached === undefined
      ? { available: false, loading: true, error: null }
      : { available: cached, loading: false, error: null },
  );

  // Looks once, when the component is first shown: a probe that ended
  // between the first draw and now is taken from the cache.
  useEffect(() => {
    if (cached !== undefined) {
      const known = cached;
      setState((s) => (s.loading ? { available: known, loading: false, error: null } : s));
      return;
    }
    let shown = true;
    sharedProbe().then(
      (available) => {
        if (shown) setState({ available, loading: false, error: null });
      },
      (e: unknown) => {
        if (shown) setState({ available: false, loading: false, error: friendlyError(e) });
      },
    );
    return () => {
      shown = false;
    };
  }, []);

  return state;
}
