// A stand-in for the native bridge: routes each command to a handler and
// records the calls. A handler that throws (or returns a rejected promise)
// makes the call reject with that value, like the native side's error text.
import type { NativeBridge } from "@/lib/ipc";

export type Handler = (args: Record<string, unknown> | undefined) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

export interface FakeBridge {
  calls: Call[];
  callsOf(cmd: string): Call[];
  on(cmd: string, handler: Handler): void;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
}

export function installFakeBridge(handlers: Record<string, Handler> = {}): FakeBridge {
  const routes = new Map(Object.entries(handlers));
  const calls: Call[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();

  const bridge: NativeBridge = {
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const handler = routes.get(cmd);
      if (!handler) return Promise.reject(`Command ${cmd} not found`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return async () => {
        set.delete(handler);
      };
    },
  };
  window.__kestrovane = bridge;

  return {
    calls,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd),
    on: (cmd, handler) => void routes.set(cmd, handler),
    emit: (event, payload = null) => listeners.get(event)?.forEach((h) => h(payload)),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

/** A promise with its settle functions exposed, to control when a call answers. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
