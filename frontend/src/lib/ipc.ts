// The one place that touches the native bridge. Everything else goes through
// the typed wrappers in commands.ts and shell.ts, so tests can swap the bridge.

export type Unlisten = () => Promise<void>;

export interface NativeBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __kestrovane?: NativeBridge;
  }
}

const MISSING_BRIDGE = "The native bridge is not available.";

function bridge(): NativeBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__kestrovane;
}

/** Calls a native command; rejects with the native error text as a plain string. */
export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING_BRIDGE);
  return b.invoke(cmd, args) as Promise<T>;
}

/** Subscribes to a native event; resolves with the operation that stops listening. */
export function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING_BRIDGE);
  return b.listen(event, handler);
}

/**
 * Drops the keys that have no value, so the JSON the native side reads carries
 * no key for them (its readers treat an absent key and null differently).
 */
export function withValues<T extends object>(args: T): Partial<T> {
  const out: Partial<T> = {};
  for (const key of Object.keys(args) as (keyof T)[]) {
    const value = args[key];
    if (value !== undefined && value !== null) out[key] = value;
  }
  return out;
}
