import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import type { UpdateDescription } from "@/lib/shell";
import { DezarWindow } from "./DezarWindow";
import { LAYOUT_KEY } from "./panelLayout";

const LOCATIONS = [{ locationId: "L1", locationName: "Downtown" }];
const OFFER: UpdateDescription = { rid: 3, version: "1.2.0", currentVersion: "1.1.0", notes: "Faster" };

function bridgeWith(handlers: Record<string, Handler>) {
  return installFakeBridge({
    "plugin:updater|check": () => null,
    search_conversations: () => ({ conversations: [], meta: null, total: null }),
    ...handlers,
  });
}

const flush = () => act(async () => {});
const banner = () => screen.queryByRole("status");

describe("silent update check", () => {
  it("runs once when the window is first shown and shows an offered update", async () => {
    const bridge = bridgeWith({ "plugin:updater|check": () => OFFER });
    render(<DezarWindow locations={LOCATIONS} />);
    expect(await screen.findByText("Kestrovane Zidad 1.2.0 is available.")).toBeInTheDocument();
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);
  });

  it.each([
    ["up to date", () => null],
    ["failing", () => Promise.reject("Network error: offline")],
  ])("shows nothing when %s", async (_, answer) => {
    bridgeWith({ "plugin:updater|check": answer });
    render(<DezarWindow locations={LOCATIONS} />);
    await flush();
    expect(banner()).toBeNull();
  });

  it("drops an answer that arrives after the window has gone", async () => {
    const check = deferred<UpdateDescription>();
    bridgeWith({ "plugin:updater|check": () => check.promise });
    const { unmount } = render(<DezarWindow locations={LOCATIONS} />);
    unmount();
    await act(async () => check.resolve(OFFER));
    expect(screen.queryByText(/is available/)).toBeNull();
  });
});

describe("menu update check", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  async function shown(check: Handler) {
    const bridge = bridgeWith({ "plugin:updater|check": () => null });
    render(<DezarWindow locations={LOCATIONS} />);
    await flush();
    bridge.on("plugin:updater|check", check);
    return bridge;
  }

  it("shows checking, then up to date for 4000 ms", async () => {
    const answer = deferred<null>();
    const bridge = await shown(() => answer.promise);
    act(() => bridge.emit("check-for-updates"));
    expect(banner()).toHaveTextContent("Checking for updates…");
    await act(async () => answer.resolve(null));
    expect(banner()).toHaveTextContent("You're up to date.");
    await act(async () => vi.advanceTimersByTime(3999));
    expect(banner()).toHaveTextContent("You're up to date.");
    await act(async () => vi.advanceTimersByTime(1));
    expect(banner()).toBeNull();
  });

  it("shows a failed check with the shell's text, then hides it", async () => {
    const bridge = await shown(() => Promise.reject("Network error: no route to host"));
    await act(async () => bridge.emit("check-for-updates"));
    expect(banner()).toHaveTextContent("Couldn't check for updates: Network error: no route to host");
    await act(async () => vi.advanceTimersByTime(4000));
    expect(banner()).toBeNull();
  });

  it("lets the first timer leave a second check's result alone", async () => {
    let answer = deferred<null>();
    const bridge = await shown(() => answer.promise);
    act(() => bridge.emit("check-for-updates"));
    await act(async () => answer.resolve(null));
    await act(async () => vi.advanceTimersByTime(3000));

    answer = deferred<null>();
    act(() => bridge.emit("check-for-updates"));
    await act(async () => answer.reject("HTTP 503: no body"));
    expect(banner()).toHaveTextContent("Couldn't check for updates: HTTP 503: no body");

    // The first check's timer ends here; the second result stays.
    await act(async () => vi.advanceTimersByTime(1000));
    expect(banner()).toHaveTextContent("HTTP 503: no body");
    await act(async () => vi.advanceTimersByTime(3000));
    expect(banner()).toBeNull();
  });

  it("keeps an offered update until it is dismissed", async () => {
    const bridge = await shown(() => OFFER);
    await act(async () => bridge.emit("check-for-updates"));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(banner()).toHaveTextContent("Kestrovane Zidad 1.2.0 is available.");
    await act(async () => screen.getByRole("button", { name: "Dismiss" }).click());
    expect(banner()).toBeNull();
  });
});

describe("listening", () => {
  it("stops as soon as a pending listen is set up after the window went", async () => {
    const listening = deferred<() => Promise<void>>();
    const unlisten = vi.fn(async () => {});
    const bridge = bridgeWith({});
    window.__kestrovane!.listen = () => listening.promise;
    const { unmount } = render(<DezarWindow locations={LOCATIONS} />);
    unmount();
    await act(async () => listening.resolve(unlisten));
    expect(unlisten).toHaveBeenCalledTimes(1);
    expect(bridge.listenerCount("check-for-updates")).toBe(0);
  });

  it("removes its listener on unmount", async () => {
    const bridge = bridgeWith({});
    const { unmount } = render(<DezarWindow locations={LOCATIONS} />);
    await flush();
    expect(bridge.listenerCount("check-for-updates")).toBe(1);
    unmount();
    await flush();
    expect(bridge.listenerCount("check-for-updates")).toBe(0);
  });
});

describe("Update Now", () => {
  it("installs the offered update and restarts", async () => {
    const install = deferred<null>();
    const bridge = bridgeWith({
      "plugin:updater|check": () => OFFER,
      "plugin:updater|download_and_install": () => install.promise,
      "plugin:process|restart": () => null,
    });
    const user = userEvent.setup();
    render(<DezarWindow locations={LOCATIONS} />);
    await user.click(await screen.findByRole("button", { name: "Update Now" }));
    expect(screen.getByRole("button", { name: "Installing…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Dismiss" })).toBeDisabled();
    expect(bridge.callsOf("plugin:updater|download_and_install")[0].args).toMatchObject({ rid: 3 });
    expect(bridge.callsOf("plugin:process|restart")).toHaveLength(0);
    await act(async () => install.resolve(null));
    expect(bridge.callsOf("plugin:process|restart")).toHaveLength(1);
  });

  it.each([
    ["the installation", { "plugin:updater|download_and_install": () => Promise.reject("signature mismatch") }, "signature mismatch"],
    ["the restart", { "plugin:process|restart": () => Promise.reject("cannot exec") }, "cannot exec"],
  ])("shows a failure of %s and keeps it", async (_, failing, text) => {
    vi.useFakeTimers();
    try {
      bridgeWith({
        "plugin:updater|check": () => OFFER,
        "plugin:updater|download_and_install": () => null,
        "plugin:process|restart": () => null,
        ...failing,
      });
      render(<DezarWindow locations={LOCATIONS} />);
      await flush();
      const button = screen.getByRole("button", { name: "Update Now" });
      await act(async () => button.click());
      expect(banner()).toHaveTextContent(`Couldn't check for updates: ${text}`);
      expect(within(banner()!).queryByRole("button")).toBeNull();
      await act(async () => vi.advanceTimersByTime(10_000));
      expect(banner()).toHaveTextContent(text);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("sidebar and dialogs", () => {
  it("marks the chosen filter", async () => {
    bridgeWith({});
    const user = userEvent.setup();
    render(<DezarWindow locations={LOCATIONS} />);
    expect(screen.getByRole("button", { name: "All" })).toHaveAttribute("aria-pressed", "true");
    await user.click(screen.getByRole("button", { name: "Starred" }));
    expect(screen.getByRole("button", { name: "Starred" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "All" })).toHaveAttribute("aria-pressed", "false");
  });

  it("shows the placeholder while nothing is selected", () => {
    bridgeWith({});
    render(<DezarWindow locations={LOCATIONS} />);
    expect(screen.getByText("Select a conversation to read it")).toBeInTheDocument();
  });

  it("opens Settings with its title and close button, and New Message without one", async () => {
    bridgeWith({});
    const user = userEvent.setup();
    render(<DezarWindow locations={LOCATIONS} />);
    await user.click(screen.getByRole("button", { name: "Settings" }));
    const settings = screen.getByRole("dialog", { name: "Settings" });
    await user.click(within(settings).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();

    await user.click(screen.getByRole("button", { name: "New Message" }));
    // One title, the one it shows.
    const compose = screen.getByRole("dialog", { name: "New message" });
    expect(within(compose).getAllByRole("heading").map((h) => h.textContent)).toEqual(["New message"]);
    expect(within(compose).queryByRole("button", { name: "Close" })).toBeNull();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ['{"nav":4,"list":40,"detail":56}', true],
    ['{"nav":5,"list":40,"detail":55}', true],
    ['{"nav":8,"list":40,"detail":52}', false],
    ['{"nav":12,"list":40,"detail":48}', false],
  ])("starts the sidebar collapsed from %s: %s", (stored, collapsed) => {
    localStorage.setItem(LAYOUT_KEY, stored);
    bridgeWith({});
    render(<DezarWindow locations={LOCATIONS} />);
    const title = screen.queryByText("Kestrovane Zidad");
    expect(title === null).toBe(collapsed);
    // Collapsed or not, every filter and action keeps its accessible name.
    for (const name of ["All", "Unread", "Starred", "New Message", "Settings"]) {
      expect(screen.getByRole("button", { name })).toBeInTheDocument();
    }
  });

  it("shows the collapsed sidebar's tooltips at once", async () => {
    localStorage.setItem(LAYOUT_KEY, '{"nav":4,"list":40,"detail":56}');
    bridgeWith({});
    const user = userEvent.setup();
    render(<DezarWindow locations={LOCATIONS} />);
    await user.hover(screen.getByRole("button", { name: "Unread" }));
    await flush();
    expect(screen.getByRole("tooltip", { name: "Unread" })).toBeInTheDocument();
  });
});
