import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import type { Location } from "@/lib/types";
import { SignInGate } from "./SignInGate";

const LOCATIONS: Location[] = [
  { locationId: "L1", locationName: "Downtown" },
  { locationId: "L2", locationName: "Uptown" },
];

function signedOutBridge(extra: Record<string, Handler> = {}) {
  let stored: string | null = null;
  let signedIn = false;
  const bridge = installFakeBridge({
    load_session_token: () => stored,
    save_session_token: (args) => void (stored = args!.token as string),
    clear_session_token: () => void (stored = null),
    restore_session: () => void (signedIn = true),
    get_auth_state: () => ({ signedIn }),
    list_locations: () => LOCATIONS,
    sign_out: () => void (signedIn = false),
    ...extra,
  });
  return { bridge, stored: () => stored, setStored: (t: string | null) => (stored = t) };
}

function renderGate() {
  return render(
    <SignInGate>{(locations) => <p>Inbox with {locations.map((l) => l.locationName).join(", ")}</p>}</SignInGate>,
  );
}

describe("start-up", () => {
  it("restores a stored session and shows the inbox with the locations", async () => {
    const auth = deferred<{ signedIn: boolean }>();
    const { bridge, setStored } = signedOutBridge({ get_auth_state: () => auth.promise });
    setStored("kept-token");
    renderGate();
    expect(screen.getByText("Checking sign-in state…")).toBeInTheDocument();
    await act(async () => auth.resolve({ signedIn: true }));
    expect(await screen.findByText("Inbox with Downtown, Uptown")).toBeInTheDocument();
    expect(bridge.calls.map((c) => c.cmd)).toEqual([
      "load_session_token",
      "restore_session",
      "get_auth_state",
      "list_locations",
    ]);
    expect(bridge.callsOf("restore_session")[0].args).toEqual({ token: "kept-token" });
  });

  it.each([
    ["no stored token", null],
    ["an empty stored token", ""],
  ])("with %s goes straight to the landing page", async (_, token) => {
    const { bridge, setStored } = signedOutBridge();
    setStored(token);
    renderGate();
    expect(await screen.findByText("Every Client Conversation. One Zidad.")).toBeInTheDocument();
    expect(bridge.callsOf("restore_session")).toHaveLength(0);
    expect(bridge.callsOf("list_locations")).toHaveLength(0);
  });

  it("treats unreadable token storage as nothing stored", async () => {
    signedOutBridge({ load_session_token: () => Promise.reject("Secret Service unavailable") });
    renderGate();
    expect(await screen.findByText("Connect Your Agency")).toBeInTheDocument();
  });

  it("keeps checking when the session state cannot be learned", async () => {
    signedOutBridge({ get_auth_state: () => Promise.reject("Command get_auth_state not found") });
    renderGate();
    await act(async () => {});
    expect(screen.getByText("Checking sign-in state…")).toBeInTheDocument();
  });

  it("shows the loading text until the locations arrive", async () => {
    const list = deferred<Location[]>();
    const { setStored } = signedOutBridge({ list_locations: () => list.promise });
    setStored("t");
    renderGate();
    expect(await screen.findByText("Loading locations…")).toBeInTheDocument();
    await act(async () => list.resolve(LOCATIONS));
    expect(screen.getByText("Inbox with Downtown, Uptown")).toBeInTheDocument();
  });
});

describe("signed in without usable locations", () => {
  it("shows a failed location load as it came, and signs out from there", async () => {
    const user = userEvent.setup();
    const { bridge, setStored, stored } = signedOutBridge({
      list_locations: () => Promise.reject("HTTP 401: no body"),
    });
    setStored("expired");
    renderGate();
    expect(await screen.findByText("HTTP 401: no body")).toBeInTheDocument();
    expect(stored()).toBe("expired");

    await user.click(screen.getByRole("button", { name: "Sign out" }));
    expect(await screen.findByText("Connect Your Agency")).toBeInTheDocument();
    expect(bridge.callsOf("sign_out")).toHaveLength(1);
    expect(bridge.callsOf("clear_session_token")).toHaveLength(1);
    expect(stored()).toBeNull();
  });

  it("signs out once on a double click", async () => {
    const answer = deferred();
    const { bridge, setStored } = signedOutBridge({ list_locations: () => [], sign_out: () => answer.promise });
    setStored("t");
    renderGate();
    await userEvent.dblClick(await screen.findByRole("button", { name: "Sign out" }));
    expect(screen.getByRole("button", { name: "Sign out" })).toBeDisabled();
    await act(async () => answer.resolve(null));
    expect(await screen.findByText("Connect Your Agency")).toBeInTheDocument();
    expect(bridge.callsOf("sign_out")).toHaveLength(1);
    expect(bridge.callsOf("clear_session_token")).toHaveLength(1);
  });

  it("says so when the agency has no locations", async () => {
    const { setStored } = signedOutBridge({ list_locations: () => [] });
    setStored("t");
    renderGate();
    expect(await screen.findByText("No locations found for this agency yet.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Sign out" })).toBeInTheDocument();
  });

  it("forgets the earlier error after signing out and in again", async () => {
    const user = userEvent.setup();
    const second = deferred<Location[]>();
    let attempt = 0;
    signedOutBridge({
      list_locations: () => (++attempt === 1 ? Promise.reject("Network error: offline") : second.promise),
      wait_for_sign_in: () => "new-token",
      begin_sign_in: () => null,
    }).setStored("t");
    renderGate();
    await user.click(await screen.findByRole("button", { name: "Sign out" }));
    await user.click(await screen.findByRole("button", { name: "Connect Your Agency" }));
    expect(await screen.findByText("Loading locations…")).toBeInTheDocument();
    expect(screen.queryByText("Network error: offline")).not.toBeInTheDocument();
    await act(async () => second.resolve(LOCATIONS));
    expect(screen.getByText("Inbox with Downtown, Uptown")).toBeInTheDocument();
  });
});

describe("Connect Your Agency", () => {
  it("waits for the browser sign-in, then stores the token and loads the locations", async () => {
    const user = userEvent.setup();
    const wait = deferred<string>();
    const { bridge, stored } = signedOutBridge({ begin_sign_in: () => null, wait_for_sign_in: () => wait.promise });
    renderGate();
    await user.click(await screen.findByRole("button", { name: "Connect Your Agency" }));

    expect(screen.getByRole("button", { name: "Connecting…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Sign In With Your Email" })).toBeDisabled();
    expect(bridge.calls.map((c) => c.cmd).slice(-2)).toEqual(["begin_sign_in", "wait_for_sign_in"]);

    await act(async () => wait.resolve("browser-token"));
    expect(await screen.findByText("Inbox with Downtown, Uptown")).toBeInTheDocument();
    expect(stored()).toBe("browser-token");
  });

  it.each([
    ["begin_sign_in", "Network error: connection refused"],
    ["wait_for_sign_in", "access_denied"],
  ])("shows a rejected %s on the card and enables the buttons again", async (failing, text) => {
    const user = userEvent.setup();
    signedOutBridge({
      begin_sign_in: () => null,
      wait_for_sign_in: () => "never",
      [failing]: () => Promise.reject(text),
    });
    renderGate();
    await user.click(await screen.findByRole("button", { name: "Connect Your Agency" }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Connect Your Agency" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Sign In With Your Email" })).toBeEnabled();
  });

  it("clears the earlier error when trying again", async () => {
    const user = userEvent.setup();
    const wait = deferred<string>();
    let first = true;
    signedOutBridge({
      begin_sign_in: () => (first ? ((first = false), Promise.reject("Network error: offline")) : null),
      wait_for_sign_in: () => wait.promise,
    });
    renderGate();
    await user.click(await screen.findByRole("button", { name: "Connect Your Agency" }));
    expect(await screen.findByText("Network error: offline")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Connect Your Agency" }));
    expect(screen.queryByText("Network error: offline")).not.toBeInTheDocument();
  });
});

describe("EmailSignInPanel", () => {
  async function openPanel(extra: Record<string, Handler> = {}) {
    const user = userEvent.setup();
    const env = signedOutBridge(extra);
    renderGate();
    await user.click(await screen.findByRole("button", { name: "Sign In With Your Email" }));
    return { user, ...env };
  }

  it.each([
    ["", false],
    ["ann@example", false],
    ["ann.example", false],
    ["ann@example.com", true],
    [".@", true],
    ["  ann@example.com  ", true],
  ])("Send Code for %j is enabled: %s", async (email, enabled) => {
    const { user } = await openPanel();
    if (email) await user.type(screen.getByPlaceholderText("Email"), email);
    expect(screen.getByRole("button", { name: "Send Code" }).hasAttribute("disabled")).toBe(!enabled);
  });

  it("sends the trimmed address on Enter and asks for the code", async () => {
    const { user, bridge } = await openPanel({ request_sign_in_code: () => null });
    await user.type(screen.getByPlaceholderText("Email"), "  Ann@Example.com {Enter}");
    expect(bridge.callsOf("request_sign_in_code")[0].args).toEqual({ email: "Ann@Example.com" });
    expect(await screen.findByText("We sent a 6-digit code to Ann@Example.com . Enter it below.")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Code")).toHaveAttribute("inputmode", "numeric");
  });

  it("ignores Enter while the address is not valid", async () => {
    const { user, bridge } = await openPanel({ request_sign_in_code: () => null });
    await user.type(screen.getByPlaceholderText("Email"), "ann@example{Enter}");
    expect(bridge.callsOf("request_sign_in_code")).toHaveLength(0);
  });

  it("disables everything while the code is being sent", async () => {
    const request = deferred<null>();
    const { user } = await openPanel({ request_sign_in_code: () => request.promise });
    await user.type(screen.getByPlaceholderText("Email"), "ann@example.com");
    await user.click(screen.getByRole("button", { name: "Send Code" }));
    expect(screen.getByRole("button", { name: "Sending…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
    await act(async () => request.resolve(null));
    expect(screen.getByRole("button", { name: "Verify" })).toBeInTheDocument();
  });

  it.each([
    ["HTTP 404: no body", "No account with that email was found at this agency."],
    ["HTTP 429: no body", "A code was just sent — check your email, or wait a moment before trying again."],
    ["HTTP 404: 429", "No account with that email was found at this agency."],
    ["Network error: offline", "Something went wrong. Please try again."],
  ])("a code request failing with %j says %j", async (text, message) => {
    const { user } = await openPanel({ request_sign_in_code: () => Promise.reject(text) });
    await user.type(screen.getByPlaceholderText("Email"), "ann@example.com");
    await user.click(screen.getByRole("button", { name: "Send Code" }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Email")).toHaveValue("ann@example.com");
  });

  async function atCodeStep(extra: Record<string, Handler> = {}) {
    const env = await openPanel({ request_sign_in_code: () => null, ...extra });
    await env.user.type(screen.getByPlaceholderText("Email"), "ann@example.com");
    await env.user.click(screen.getByRole("button", { name: "Send Code" }));
    await screen.findByPlaceholderText("Code");
    return env;
  }

  it.each([
    ["12345", false],
    ["  12345  ", false],
    ["123456", true],
    ["1234567", true],
  ])("Verify for %j is enabled: %s", async (code, enabled) => {
    const { user } = await atCodeStep();
    await user.type(screen.getByPlaceholderText("Code"), code);
    expect(screen.getByRole("button", { name: "Verify" }).hasAttribute("disabled")).toBe(!enabled);
  });

  it("verifies the trimmed code, stores the token and signs in", async () => {
    const { user, bridge, stored } = await atCodeStep({ verify_sign_in_code: () => "mail-token" });
    await user.type(screen.getByPlaceholderText("Code"), " 1234567 {Enter}");
    expect(await screen.findByText("Inbox with Downtown, Uptown")).toBeInTheDocument();
    expect(bridge.callsOf("verify_sign_in_code")[0].args).toEqual({ email: "ann@example.com", code: "1234567" });
    expect(stored()).toBe("mail-token");
    const order = bridge.calls.map((c) => c.cmd);
    expect(order.indexOf("save_session_token")).toBeLessThan(order.indexOf("list_locations"));
  });

  it.each([
    ["HTTP 401: no body", "That code is incorrect or has expired. Request a new one."],
    ["HTTP 500: no body", "Something went wrong. Please try again."],
  ])("a verification failing with %j says %j and keeps the code", async (text, message) => {
    const { user, stored } = await atCodeStep({ verify_sign_in_code: () => Promise.reject(text) });
    await user.type(screen.getByPlaceholderText("Code"), "123456");
    await user.click(screen.getByRole("button", { name: "Verify" }));
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Code")).toHaveValue("123456");
    expect(stored()).toBeNull();
  });

  it("goes back to the address, keeping it and dropping the code and the error", async () => {
    const { user } = await atCodeStep({ verify_sign_in_code: () => Promise.reject("HTTP 401: no body") });
    await user.type(screen.getByPlaceholderText("Code"), "123456");
    await user.click(screen.getByRole("button", { name: "Verify" }));
    await screen.findByRole("alert");
    await user.click(screen.getByRole("button", { name: "Use a different email" }));
    expect(screen.getByPlaceholderText("Email")).toHaveValue("ann@example.com");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Send Code" }));
    expect(await screen.findByPlaceholderText("Code")).toHaveValue("");
  });

  it("starts empty again after Cancel and reopening", async () => {
    const { user } = await atCodeStep();
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await user.click(screen.getByRole("button", { name: "Sign In With Your Email" }));
    expect(screen.getByPlaceholderText("Email")).toHaveValue("");
    expect(screen.queryByPlaceholderText("Code")).not.toBeInTheDocument();
  });
});

describe("texts from servers", () => {
  it("are shown as text, never as markup", async () => {
    const { setStored } = signedOutBridge({ list_locations: () => Promise.reject("<b>boom</b>") });
    setStored("t");
    const { container } = renderGate();
    await waitFor(() => expect(screen.getByText("<b>boom</b>")).toBeInTheDocument());
    expect(container.querySelector("b")).toBeNull();
  });
});
