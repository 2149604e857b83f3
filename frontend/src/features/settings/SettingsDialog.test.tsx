import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetAiAvailability, useAiAvailability } from "@/lib/aiAvailability";
import type { AiSettings, DetectedProvider } from "@/lib/types";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import { installColorScheme } from "@/test/matchMedia";
import { SettingsDialog } from "./SettingsDialog";
import { signOutAndReload } from "./signOut";

const OFFER = { rid: 7, version: "1.2.0", currentVersion: "1.1.0", notes: "" };

function bridgeWith(handlers: Record<string, Handler> = {}) {
  return installFakeBridge({
    get_me: () => ({ name: "Ann Lee", email: "ann@example.com" }),
    "plugin:app|version": () => "1.1.0",
    "plugin:updater|check": () => null,
    ai_detect_providers: () => [],
    ai_get_settings: () => ({ provider: null, model: null, memoryEnabled: true }),
    ai_set_settings: () => null,
    ...handlers,
  });
}

const flush = () => act(async () => {});
const tab = (name: string) => screen.getByRole("tab", { name });

async function open(onSignOut = vi.fn()) {
  render(<SettingsDialog onSignOut={onSignOut} initialTab="general" />);
  await flush();
  return onSignOut;
}

beforeEach(() => resetAiAvailability());

describe("General tab", () => {
  it("stores and applies the picked appearance", async () => {
    const user = userEvent.setup();
    installColorScheme(false);
    bridgeWith();
    await open();
    const group = screen.getByRole("group", { name: "Appearance" });
    expect(within(group).getByRole("button", { name: "System" })).toHaveAttribute("aria-pressed", "true");
    await user.click(within(group).getByRole("button", { name: "Dark" }));
    expect(localStorage.getItem("kestrovane-inbox:theme")).toBe("dark");
    expect(document.documentElement).toHaveClass("dark");
    expect(within(group).getByRole("button", { name: "Dark" })).toHaveAttribute("aria-pressed", "true");
  });

  it("follows the system's scheme while the row is shown and System is picked", async () => {
    const user = userEvent.setup();
    const scheme = installColorScheme(false);
    bridgeWith();
    await open();
    act(() => scheme.setDark(true));
    expect(document.documentElement).toHaveClass("dark");
    await user.click(screen.getByRole("button", { name: "Light" }));
    act(() => scheme.setDark(false));
    act(() => scheme.setDark(true));
    expect(document.documentElement).not.toHaveClass("dark");
    await user.click(tab("About"));
    expect(scheme.listenerCount()).toBe(0);
  });

  it.each([
    ["the e-mail", () => ({ name: "Ann Lee", email: "ann@example.com" }), "ann@example.com"],
    ["the name without an e-mail", () => ({ name: "Ann Lee", email: null }), "Ann Lee"],
    ["Unavailable on failure", () => Promise.reject("HTTP 500: no body"), "Unavailable"],
  ])("shows %s as the account", async (_, getMe, shown) => {
    bridgeWith({ get_me: getMe });
    await open();
    const account = screen.getByRole("region", { name: "Account" });
    expect(within(account).getByText(shown)).toBeInTheDocument();
  });

  it("asks for the account again each time the tab is shown", async () => {
    const user = userEvent.setup();
    const me = deferred();
    const bridge = bridgeWith();
    await open();
    bridge.on("get_me", () => me.promise);
    await user.click(tab("About"));
    await user.click(tab("General"));
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    await act(async () => me.resolve({ name: "", email: "new@example.com" }));
    expect(screen.getByText("new@example.com")).toBeInTheDocument();
    expect(bridge.callsOf("get_me")).toHaveLength(2);
  });

  it("signs out through the window's action", async () => {
    const user = userEvent.setup();
    bridgeWith();
    const onSignOut = await open(vi.fn(() => new Promise<void>(() => {})));
    await user.click(screen.getByRole("button", { name: "Sign Out" }));
    expect(onSignOut).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Sign Out" })).toBeDisabled();
  });
});

describe("signOutAndReload", () => {
  it.each([
    ["succeeds", () => null],
    ["is refused", () => Promise.reject("Network error: offline")],
  ])("clears the kept token and reloads when sign_out %s", async (_, answer) => {
    const bridge = bridgeWith({ sign_out: answer, clear_session_token: () => null });
    const reload = vi.fn();
    await signOutAndReload(reload);
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["sign_out", "clear_session_token"]);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe("Updates row", () => {
  it("shows the version, or … when the shell can't say", async () => {
    bridgeWith();
    await open();
    expect(screen.getByText("1.1.0")).toBeInTheDocument();
    await userEvent.click(tab("About"));
    bridgeWith({ "plugin:app|version": () => Promise.reject("no") });
    await userEvent.click(tab("General"));
    await flush();
    expect(screen.getByText("…")).toBeInTheDocument();
  });

  it.each([
    ["up to date", () => null, "You're up to date."],
    ["failing", () => Promise.reject("Network error: offline"), "Couldn't check for updates: Network error: offline"],
  ])("reports a check that is %s", async (_, check, text) => {
    const user = userEvent.setup();
    const answer = deferred();
    bridgeWith({ "plugin:updater|check": () => answer.promise });
    await open();
    const button = screen.getByRole("button", { name: "Check for Updates" });
    await user.click(button);
    expect(button).toBeDisabled();
    await act(async () => {
      try {
        answer.resolve(await check());
      } catch (e) {
        answer.reject(e);
      }
    });
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(button).toBeEnabled();
  });

  it("installs an offered update and shows a failed installation as an error", async () => {
    const user = userEvent.setup();
    const install = deferred();
    const bridge = bridgeWith({
      "plugin:updater|check": () => OFFER,
      "plugin:updater|download_and_install": () => install.promise,
    });
    await open();
    await user.click(screen.getByRole("button", { name: "Check for Updates" }));
    expect(screen.getByText("Version 1.2.0 is available.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Update Now" }));
    expect(screen.getByRole("button", { name: "Installing…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Check for Updates" })).toBeDisabled();
    expect(bridge.callsOf("plugin:updater|download_and_install")[0].args).toMatchObject({ rid: 7 });
    await act(async () => install.reject("signature mismatch"));
    expect(screen.getByText("Couldn't check for updates: signature mismatch")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Update Now|Installing/ })).toBeNull();
    expect(screen.getByRole("button", { name: "Check for Updates" })).toBeEnabled();
  });
});

const lmStudio = (running: boolean, models: string[] = []): DetectedProvider => ({ provider: "lm-studio", running, models });
const ollama = (running: boolean, models: string[] = []): DetectedProvider => ({ provider: "ollama", running, models });

async function openAi(detected: DetectedProvider[], settings: AiSettings, extra: Record<string, Handler> = {}) {
  const bridge = bridgeWith({ ai_detect_providers: () => detected, ai_get_settings: () => settings, ...extra });
  await open();
  await userEvent.click(tab("AI Assistant"));
  await flush();
  return bridge;
}

const providerButton = (name: string) =>
  within(screen.getByRole("group", { name: "Provider" })).getByRole("button", { name });
const model = () => screen.getByRole("combobox", { name: "Model" });
const noSettings: AiSettings = { provider: null, model: null, memoryEnabled: true };

describe("AI Assistant tab", () => {
  it("says it is checking until both answers are in", async () => {
    const detect = deferred();
    bridgeWith({ ai_detect_providers: () => detect.promise });
    await open();
    await userEvent.click(tab("AI Assistant"));
    expect(screen.getByText("Checking for LM Studio and Ollama…")).toBeInTheDocument();
    await act(async () => detect.resolve([ollama(true, ["gemma"])]));
    expect(screen.queryByText("Checking for LM Studio and Ollama…")).toBeNull();
  });

  it("lists the hints and nothing to save when no provider runs", async () => {
    await openAi([lmStudio(false), ollama(false)], noSettings);
    expect(screen.getByText("Not detected")).toBeInTheDocument();
    expect(screen.getByText(/Start LM Studio, then start its Local Server from the Developer tab\./)).toBeInTheDocument();
    expect(screen.getByText(/Install Ollama — it runs in the background automatically once installed\./)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();
  });

  it("offers only the running providers and starts on the first with its first model", async () => {
    const user = userEvent.setup();
    const bridge = await openAi([lmStudio(false, ["x"]), ollama(true, ["gemma", "llama"])], noSettings);
    const group = screen.getByRole("group", { name: "Provider" });
    expect(within(group).getAllByRole("button").map((b) => b.textContent)).toEqual(["Ollama"]);
    expect(providerButton("Ollama")).toHaveAttribute("aria-pressed", "true");
    expect(model()).toHaveValue("gemma");
    await user.selectOptions(model(), "llama");
    await user.click(screen.getByRole("button", { name: "Enabled" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(bridge.callsOf("ai_set_settings")[0].args).toEqual({ provider: "ollama", model: "llama", memoryEnabled: false });
    expect(screen.getByText("Saved.")).toBeInTheDocument();
    // Further choices leave "Saved." until the next save.
    await user.click(screen.getByRole("button", { name: "Disabled" }));
    expect(screen.getByText("Saved.")).toBeInTheDocument();
  });

  it("switches to another provider's first model, or none", async () => {
    const user = userEvent.setup();
    const bridge = await openAi([lmStudio(true, []), ollama(true, ["gemma"])], {
      provider: "ollama",
      model: "gemma",
      memoryEnabled: true,
    });
    await user.click(providerButton("LM Studio"));
    expect(model()).toHaveDisplayValue("No models loaded");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(bridge.callsOf("ai_set_settings")[0].args).toEqual({ provider: "lm-studio", memoryEnabled: true });
  });

  it("keeps stored choices of a provider that is not running and sends them again", async () => {
    const user = userEvent.setup();
    const bridge = await openAi([lmStudio(false), ollama(true, ["gemma"])], {
      provider: "lm-studio",
      model: "qwen",
      memoryEnabled: false,
    });
    expect(providerButton("Ollama")).toHaveAttribute("aria-pressed", "false");
    // The list shows the model that Save sends.
    expect(within(model()).getAllByRole("option").map((o) => o.textContent)).toEqual(["qwen"]);
    expect(model()).toHaveDisplayValue("qwen");
    expect(screen.getByRole("button", { name: "Disabled" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(bridge.callsOf("ai_set_settings")[0].args).toEqual({ provider: "lm-studio", model: "qwen", memoryEnabled: false });
  });

  it("shows a stored model that its running provider does not list, beside the listed ones", async () => {
    const user = userEvent.setup();
    const bridge = await openAi([ollama(true, ["gemma", "llama"])], {
      provider: "ollama",
      model: "mistral",
      memoryEnabled: true,
    });
    expect(within(model()).getAllByRole("option").map((o) => o.textContent)).toEqual(["mistral", "gemma", "llama"]);
    expect(model()).toHaveDisplayValue("mistral");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(bridge.callsOf("ai_set_settings")[0].args).toMatchObject({ model: "mistral" });
    // Picking a listed one drops the unlisted entry.
    await user.selectOptions(model(), "llama");
    expect(within(model()).getAllByRole("option").map((o) => o.textContent)).toEqual(["gemma", "llama"]);
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(bridge.callsOf("ai_set_settings")[1].args).toMatchObject({ model: "llama" });
  });

  it("shows a failed detection through the friendly error text alone", async () => {
    await openAi([], noSettings, { ai_get_settings: () => Promise.reject("Network error: refused") });
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't reach the server. Check your connection and try again.");
    expect(screen.queryByText("Not detected")).toBeNull();
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();
  });

  it("shows a failed save above the controls and disables Save while it runs", async () => {
    const user = userEvent.setup();
    const answer = deferred();
    await openAi([ollama(true, ["gemma"])], noSettings, { ai_set_settings: () => answer.promise });
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByRole("button", { name: "Saving…" })).toBeDisabled();
    await act(async () => answer.reject("Local database error: disk full"));
    expect(screen.getByRole("alert")).toHaveTextContent("Local database error: disk full");
    expect(screen.queryByText("Saved.")).toBeNull();
    expect(screen.getByRole("button", { name: "Save" })).toBeEnabled();
  });

  it("makes the next AI check probe again once the tab closes", async () => {
    const user = userEvent.setup();
    function Probe() {
      const { available, loading } = useAiAvailability();
      return <p>{loading ? "probing" : available ? "AI on" : "AI off"}</p>;
    }
    const bridge = bridgeWith();
    const first = render(<Probe />);
    expect(await screen.findByText("AI off")).toBeInTheDocument();
    first.unmount();

    render(<SettingsDialog onSignOut={vi.fn()} initialTab="ai" />);
    await flush();
    bridge.on("ai_detect_providers", () => [ollama(true, ["gemma"])]);
    bridge.on("ai_get_settings", () => ({ provider: "ollama", model: "gemma", memoryEnabled: true }));
    await user.click(tab("About"));
    render(<Probe />);
    expect(await screen.findByText("AI on")).toBeInTheDocument();
  });
});

describe("About tab", () => {
  it("shows the name, version, benefits, links that open outside and the publisher last", async () => {
    const user = userEvent.setup();
    bridgeWith();
    await open();
    await user.click(tab("About"));
    await flush();
    const panel = screen.getByRole("tabpanel");
    expect(within(panel).getByText("Kestrovane Zidad")).toBeInTheDocument();
    expect(within(panel).getByText("Every Client Conversation. One Zidad.")).toBeInTheDocument();
    expect(within(panel).getByText("Version 1.1.0")).toBeInTheDocument();
    expect(within(panel).getByText("One inbox, every location")).toBeInTheDocument();
    const links = within(panel).getAllByRole("link");
    expect(links.map((l) => l.textContent)).toEqual(["Website", "Privacy Policy", "Terms of Service", "Contact Support"]);
    for (const link of links) {
      expect(link).toHaveAttribute("target", "_blank");
      expect(link).toHaveAttribute("rel", "noreferrer");
    }
    expect(links[0].getAttribute("href")).toMatch(/^https:\/\/[^/]+\/unified-inbox-for-gohighlevel$/);
    expect(links[1].getAttribute("href")).toMatch(/^https:\/\/[^/]+\/privacy$/);
    expect(links[2].getAttribute("href")).toMatch(/^https:\/\/[^/]+\/terms$/);
    expect(links[3].getAttribute("href")).toMatch(/^mailto:\S+@\S+$/);
    const last = panel.firstElementChild!.lastElementChild!;
    expect(last.tagName).toBe("FOOTER");
    expect(last).toHaveTextContent("Quarnfeld");
  });

  it("leaves out the version line when the shell can't say", async () => {
    bridgeWith({ "plugin:app|version": () => Promise.reject("no") });
    render(<SettingsDialog onSignOut={vi.fn()} initialTab="about" />);
    await flush();
    expect(screen.queryByText(/^Version /)).toBeNull();
  });
});
