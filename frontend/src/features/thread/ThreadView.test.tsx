import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetAiAvailability } from "@/lib/aiAvailability";
import type { GhlConversation, GhlMessage } from "@/lib/types";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import { conversation, message } from "@/test/records";
import { frameDocument } from "./EmailFrame";
import { DELETE_REFUSED, ThreadView, type ComposerContext } from "./ThreadView";

const ADA = conversation({ id: "c1", locationId: "L1", contactId: "k1", fullName: "Ada Lovelace", email: "ada@x.example", phone: "+1555", starred: false });
const BOB = conversation({ id: "c2", locationId: "L1", contactId: null, fullName: "Bob", phone: "+1666", starred: true });

const page = (...messages: GhlMessage[]) => ({ messages: { lastMessageId: null, nextPage: false, messages } });
const flush = () => act(async () => {});

function bridgeWith(handlers: Record<string, Handler> = {}, aiRunning = false) {
  return installFakeBridge({
    ai_detect_providers: () => [{ provider: "ollama", running: aiRunning, models: ["m"] }],
    ai_get_settings: () => ({ provider: "ollama", model: "m", memoryEnabled: true }),
    get_messages: () => page(),
    ...handlers,
  });
}

function show(conv: GhlConversation = ADA, props: Partial<Parameters<typeof ThreadView>[0]> = {}) {
  const onDeleted = vi.fn();
  const view = render(<ThreadView locationId="L1" conversation={conv} onDeleted={onDeleted} {...props} />);
  return { ...view, onDeleted };
}

beforeEach(() => resetAiAvailability());

describe("message load", () => {
  it("asks for the last 50 and shows them oldest first, then scrolls to the newest", async () => {
    const bridge = bridgeWith({
      get_messages: () =>
        page(
          message({ id: "m3", body: "third", direction: "outbound" }),
          message({ id: "m2", body: "second", direction: "inbound" }),
          message({ id: "m1", body: "first", direction: "inbound" }),
        ),
    });
    const scrolled: number[] = [];
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => frames.push(cb));
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(900);
    show();
    expect(screen.getByText("Loading messages…")).toBeInTheDocument();
    const viewport = document.querySelector<HTMLElement>('[data-slot="scroll-area-viewport"]')!;
    Object.defineProperty(viewport, "scrollTop", { configurable: true, get: () => 0, set: (v) => scrolled.push(v) });
    await flush();
    expect(bridge.callsOf("get_messages")[0].args).toEqual({ locationId: "L1", conversationId: "c1", limit: 50 });
    const texts = screen.getAllByText(/^(first|second|third)$/).map((e) => e.textContent);
    expect(texts).toEqual(["first", "second", "third"]);
    expect(scrolled).toEqual([]); // waits for the drawn list
    act(() => frames.splice(0).forEach((cb) => cb(0)));
    expect(scrolled).toEqual([900]);
    vi.restoreAllMocks();
  });

  it("shows only the command's text when the load fails", async () => {
    bridgeWith({ get_messages: () => Promise.reject("Resource not found.") });
    show();
    expect(await screen.findByText("Resource not found.")).toHaveClass("text-destructive");
    expect(screen.queryByText("Loading messages…")).toBeNull();
  });

  it("drops the answer for a conversation no longer shown", async () => {
    const first = deferred();
    bridgeWith({
      get_messages: (args) => (args?.conversationId === "c1" ? first.promise : page(message({ id: "b", body: "from Bob" }))),
    });
    const { rerender, onDeleted } = show(ADA);
    rerender(<ThreadView locationId="L1" conversation={BOB} onDeleted={onDeleted} />);
    await flush();
    await act(async () => first.resolve(page(message({ id: "a", body: "from Ada" }))));
    expect(screen.getByText("from Bob")).toBeInTheDocument();
    expect(screen.queryByText("from Ada")).toBeNull();
    expect(screen.getByRole("heading", { name: "Bob" })).toBeInTheDocument();
  });

  it("hands the composer the thread and reloads it when asked, restoring the record's star", async () => {
    let round = 0;
    const bridge = bridgeWith({
      get_messages: () => page(message({ id: `m${++round}`, body: `round ${round}` })),
      update_conversation: () => ({ conversation: null, id: "c1" }),
    });
    const contexts: ComposerContext[] = [];
    show(ADA, {
      renderComposer: (context) => {
        contexts.push(context);
        return <div data-testid="composer">{context.messages.length} messages</div>;
      },
    });
    expect(screen.getByTestId("composer")).toHaveTextContent("0 messages");
    await flush();
    expect(screen.getByTestId("composer")).toHaveTextContent("1 messages");
    const last = contexts.at(-1)!;
    expect(last.conversation).toBe(ADA);
    expect(last.locationId).toBe("L1");

    await userEvent.click(screen.getByRole("button", { name: "Star" }));
    expect(screen.getByRole("button", { name: "Star" })).toHaveAttribute("aria-pressed", "true");
    await act(async () => last.reload());
    expect(bridge.callsOf("get_messages")).toHaveLength(2);
    expect(screen.getByText("round 2")).toBeInTheDocument();
    expect(screen.queryByText("round 1")).toBeNull();
    expect(screen.getByRole("button", { name: "Star" })).toHaveAttribute("aria-pressed", "false");
  });
});

describe("header actions", () => {
  it("shows the name, the e-mail else the phone, and the initials", async () => {
    bridgeWith();
    const { rerender, onDeleted } = show(ADA);
    expect(screen.getByRole("heading", { name: "Ada Lovelace" })).toBeInTheDocument();
    expect(screen.getByText("ada@x.example")).toBeInTheDocument();
    expect(screen.getByText("AL")).toBeInTheDocument();
    rerender(<ThreadView locationId="L1" conversation={conversation({ id: "c9", phone: "+1777" })} onDeleted={onDeleted} />);
    expect(screen.getByRole("heading", { name: "+1777" })).toBeInTheDocument();
    expect(screen.getByText("+")).toBeInTheDocument();
    await flush();
  });

  it("stars at once, sends the new value, and puts the star back when the request fails", async () => {
    const answer = deferred();
    const bridge = bridgeWith({ update_conversation: () => answer.promise });
    show(ADA);
    await flush();
    const star = screen.getByRole("button", { name: "Star" });
    await userEvent.click(star);
    expect(star).toHaveAttribute("aria-pressed", "true");
    expect(bridge.callsOf("update_conversation")[0].args).toEqual({
      locationId: "L1",
      conversationId: "c1",
      // The CRM refuses an update whose body has no location.
      request: { locationId: "L1", starred: true },
    });
    await act(async () => answer.reject("Rate limit exceeded – retry after a moment."));
    expect(star).toHaveAttribute("aria-pressed", "false");
    expect(screen.getByText("Rate limit exceeded – retry after a moment.")).toBeInTheDocument();
  });

  it.each([
    ["no participants", { participants: null }, "No participants."],
    [
      "names, else e-mails, else phones",
      {
        participants: [
          { userId: "u1", name: "Ann", email: "ann@x", phone: null, type: null },
          { userId: "u2", name: null, email: "bo@x", phone: "1", type: null },
          { userId: "u3", name: "", email: "", phone: "+1888", type: null },
        ],
      },
      "Ann, bo@x, +1888",
    ],
  ])("shows %s in the strip, and a second click hides it without a request", async (_, answer, text) => {
    const bridge = bridgeWith({ get_participants: () => answer });
    show(ADA);
    await flush();
    await userEvent.click(screen.getByRole("button", { name: "Participants" }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Participants" }));
    expect(screen.queryByText(text)).toBeNull();
    expect(bridge.callsOf("get_participants")).toHaveLength(1);
  });

  it("asks for participants once on a double click, and is open again once they came", async () => {
    const answer = deferred();
    const bridge = bridgeWith({ get_participants: () => answer.promise });
    show(ADA);
    await flush();
    await userEvent.dblClick(screen.getByRole("button", { name: "Participants" }));
    expect(bridge.callsOf("get_participants")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Participants" })).toBeDisabled();
    await act(async () => answer.resolve({ participants: [] }));
    expect(screen.getByText("No participants.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Participants" })).toBeEnabled();
  });

  it("keeps the strip hidden and shows the error when participants fail", async () => {
    bridgeWith({ get_participants: () => Promise.reject("Forbidden – token lacks required scope.") });
    show(ADA);
    await flush();
    await userEvent.click(screen.getByRole("button", { name: "Participants" }));
    expect(await screen.findByText("Forbidden – token lacks required scope.")).toBeInTheDocument();
    expect(screen.queryByText("No participants.")).toBeNull();
  });

  it.each([
    ["an empty answer", {}],
    ["succeeded true", { succeeded: true, success: null }],
    ["both unknown", { succeeded: null, success: null }],
  ])("closes the thread after a delete answered with %s", async (_, answer) => {
    const bridge = bridgeWith({ delete_conversation: () => answer });
    const { onDeleted } = show(ADA);
    await flush();
    await userEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(bridge.callsOf("delete_conversation")[0].args).toEqual({ locationId: "L1", conversationId: "c1" });
    expect(onDeleted).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["succeeded false", () => ({ succeeded: false, success: null }), DELETE_REFUSED],
    ["success false", () => ({ succeeded: true, success: false }), DELETE_REFUSED],
    ["an error", () => Promise.reject("Resource not found."), "Resource not found."],
  ])("keeps the conversation when the delete is answered with %s", async (_, handler, text) => {
    const answer = deferred();
    bridgeWith({ delete_conversation: () => answer.promise });
    const { onDeleted } = show(ADA);
    await flush();
    const del = screen.getByRole("button", { name: "Delete" });
    await userEvent.click(del);
    expect(del).toBeDisabled();
    await act(async () => {
      try {
        answer.resolve(await handler());
      } catch (e) {
        answer.reject(e);
      }
    });
    expect(onDeleted).not.toHaveBeenCalled();
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(del).toBeEnabled();
  });

  it("offers the AI button only while AI is available, and hides the actions while a panel is open", async () => {
    bridgeWith(
      {
        ai_summarize_conversation: () => "A summary",
        ai_get_contact_memory: () => null,
        get_contact: () => ({ contact: { id: "k1", name: "Ada" }, matchingField: null }),
        get_notes: () => ({ notes: [] }),
        get_tasks: () => ({ tasks: [] }),
        get_appointments: () => ({ appointments: [], events: null }),
      },
      true,
    );
    show(ADA);
    await userEvent.click(await screen.findByRole("button", { name: "AI Assistant" }));
    const panel = screen.getByRole("complementary", { name: "AI Assistant" });
    expect(screen.queryByRole("button", { name: "Star" })).toBeNull();
    await userEvent.click(within(panel).getByRole("button", { name: "Close" }));
    await userEvent.click(screen.getByRole("button", { name: "View contact" }));
    expect(screen.getByRole("complementary", { name: "Contact" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
  });

  it("still offers the AI panel when the AI settings cannot be read, and the panel shows why", async () => {
    const broken = "Local database error: file is not a database";
    bridgeWith(
      {
        ai_get_settings: () => {
          throw broken;
        },
        get_messages: () => page(message({ id: "a", body: "Ada asks", direction: "inbound" })),
        ai_summarize_conversation: () => {
          throw broken;
        },
        ai_get_contact_memory: () => {
          throw broken;
        },
      },
      true,
    );
    show(ADA);
    await userEvent.click(await screen.findByRole("button", { name: "AI Assistant" }));
    const panel = screen.getByRole("complementary", { name: "AI Assistant" });
    expect(await within(within(panel).getByRole("region", { name: "Summary" })).findByText(broken)).toBeInTheDocument();
    expect(await within(within(panel).getByRole("region", { name: "Contact memory" })).findByText(broken)).toBeInTheDocument();
  });

  it("asks the AI panel's summary of the next conversation with that conversation's messages only", async () => {
    const next = deferred();
    const bridge = bridgeWith(
      {
        get_messages: (args) =>
          args?.conversationId === "c1" ? page(message({ id: "a", body: "Ada asks", direction: "inbound" })) : next.promise,
        ai_summarize_conversation: (args) => `Summary of ${args?.conversationId}`,
        ai_get_contact_memory: () => null,
      },
      true,
    );
    const { rerender, onDeleted } = show(ADA);
    await userEvent.click(await screen.findByRole("button", { name: "AI Assistant" }));
    expect(await screen.findByText("Summary of c1")).toBeInTheDocument();
    rerender(<ThreadView locationId="L1" conversation={BOB} onDeleted={onDeleted} />);
    await flush();
    expect(bridge.callsOf("ai_summarize_conversation")).toHaveLength(1);
    await act(async () => next.resolve(page(message({ id: "b", body: "Bob says", direction: "outbound" }))));
    expect(bridge.callsOf("ai_summarize_conversation").map((c) => [c.args?.conversationId, c.args?.messages])).toEqual([
      ["c1", [{ role: "user", content: "Ada asks" }]],
      ["c2", [{ role: "assistant", content: "Bob says" }]],
    ]);
    expect(screen.getByText("Summary of c2")).toBeInTheDocument();
  });

  it("ends the AI panel's wait when the thread fails to load, and summarises after a load that works", async () => {
    const bridge = bridgeWith(
      {
        get_messages: () => Promise.reject("Network error: connection refused"),
        ai_summarize_conversation: (args) => `Summary of ${(args?.messages as unknown[]).length} messages`,
        ai_get_contact_memory: () => null,
      },
      true,
    );
    const onSent = vi.fn<(reload: () => void) => void>();
    show(ADA, { renderComposer: (c) => void onSent(c.reload) });
    await userEvent.click(await screen.findByRole("button", { name: "AI Assistant" }));
    const panel = screen.getByRole("complementary", { name: "AI Assistant" });
    const summary = within(panel).getByRole("region", { name: "Summary" });
    expect(within(summary).getByText("Couldn't reach the server. Check your connection and try again.")).toHaveClass(
      "text-destructive",
    );
    expect(within(panel).queryByText("Summarizing…")).toBeNull();
    expect(within(panel).getByRole("button", { name: "Refresh" })).toBeEnabled();
    expect(bridge.callsOf("ai_summarize_conversation")).toHaveLength(0);

    // The next load works: the panel summarises what it brought.
    bridge.on("get_messages", () => page(message({ id: "a", body: "Ada asks", direction: "inbound" })));
    await act(async () => onSent.mock.lastCall![0]());
    expect(await within(panel).findByText("Summary of 1 messages")).toBeInTheDocument();
    expect(within(summary).queryByText(/Couldn't reach the server/)).toBeNull();
  });

  it("has no AI or contact button when AI is off and the conversation has no contact", async () => {
    bridgeWith({}, false);
    show(BOB);
    await flush();
    expect(screen.getByRole("button", { name: "Star" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.queryByRole("button", { name: "AI Assistant" })).toBeNull();
    expect(screen.queryByRole("button", { name: "View contact" })).toBeNull();
  });
});

describe("bubbles", () => {
  it.each([
    [{ body: "plain <b>text</b>" }, "plain <b>text</b>"],
    [{ body: null, html: "<p>x</p>" }, "(HTML content)"],
    [{ body: "", html: null }, "(no content)"],
  ])("%o shows %s as text", async (fields, text) => {
    bridgeWith({ get_messages: () => page(message({ id: "m", ...fields })) });
    show();
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(document.querySelector("b")).toBeNull();
  });

  it("shows a voicemail's badge, body and player, and no e-mail parts", async () => {
    bridgeWith({ get_messages: () => page(message({ id: "v", messageType: "TYPE_VOICEMAIL", body: "Left a message" })) });
    show();
    expect(await screen.findByText("Voicemail")).toBeInTheDocument();
    expect(screen.getByText("Left a message")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Play voicemail" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "View full email" })).toBeNull();
  });

  it("shows an e-mail as a card with its subject and preview", async () => {
    bridgeWith({
      get_messages: () =>
        page(
          message({ id: "e", messageType: "TYPE_EMAIL", subject: "Invoice", body: "<p>Due soon</p>", contentType: "text/html" }),
          message({ id: "f", messageType: "TYPE_EMAIL", subject: "", body: "" }),
        ),
    });
    show();
    expect(await screen.findByText("Invoice")).toBeInTheDocument();
    expect(screen.getByText("Due soon")).toBeInTheDocument();
    expect(screen.getByText("Email", { selector: "span.font-semibold" })).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "View full email" })).toHaveLength(2);
  });
});

describe("full e-mail", () => {
  afterEach(() => vi.restoreAllMocks());

  it("opens the inline body without a request, showing (empty) for an empty one", async () => {
    const bridge = bridgeWith({
      get_messages: () => page(message({ id: "e", messageType: "TYPE_EMAIL", body: "" })),
    });
    show();
    await userEvent.click(await screen.findByRole("button", { name: "View full email" }));
    expect(screen.getByText("(empty)")).toBeInTheDocument();
    expect(bridge.callsOf("get_email_message")).toHaveLength(0);
    await userEvent.click(screen.getByRole("button", { name: "Hide full email" }));
    expect(screen.queryByText("(empty)")).toBeNull();
  });

  it("loads the full e-mail once into the sandboxed frame", async () => {
    const html = '<p>Hello</p><script>parent.document.title = "owned"</script>';
    const bridge = bridgeWith({
      get_messages: () => page(message({ id: "e", messageType: "TYPE_EMAIL", emailMessageId: "em1", body: "short" })),
      get_email_message: () => ({ id: "em1", body: html, contentType: "text/html" }),
    });
    show();
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "View full email" }));
    expect(bridge.callsOf("get_email_message")[0].args).toEqual({ locationId: "L1", emailMessageId: "em1" });
    const frame = await screen.findByTitle("Email content");
    expect(frame.getAttribute("srcdoc")).toContain("<p>Hello</p>");
    const sandbox = frame.getAttribute("sandbox")!.split(/\s+/);
    for (const token of ["allow-scripts", "allow-forms", "allow-popups", "allow-top-navigation", "allow-modals"]) {
      expect(sandbox).not.toContain(token);
    }
    await user.click(screen.getByRole("button", { name: "Hide full email" }));
    await user.click(screen.getByRole("button", { name: "View full email" }));
    expect(screen.getByTitle("Email content")).toBeInTheDocument();
    expect(bridge.callsOf("get_email_message")).toHaveLength(1);
  });

  it.each([
    ["a plain-text e-mail as a paragraph", () => ({ id: "em1", body: "line 1\nline 2", contentType: "text/plain" }), "line 1\nline 2"],
    ["a null body as (empty)", () => ({ id: "em1", body: null, contentType: null }), "(empty)"],
    ["a failure", () => Promise.reject("Resource not found."), "Could not load email."],
  ])("shows %s", async (_, handler, text) => {
    bridgeWith({
      get_messages: () => page(message({ id: "e", messageType: "TYPE_EMAIL", emailMessageId: "em1" })),
      get_email_message: handler,
    });
    show();
    await userEvent.click(await screen.findByRole("button", { name: "View full email" }));
    expect(await screen.findByText((_, el) => el?.tagName === "P" && el.textContent === text)).toBeInTheDocument();
    expect(screen.queryByTitle("Email content")).toBeNull();
  });
});

describe("voicemail", () => {
  beforeEach(() => {
    URL.createObjectURL = vi.fn(() => "blob:voicemail");
  });

  it("requests transcript and recording together and plays the recording from a blob", async () => {
    const bridge = bridgeWith({
      get_messages: () => page(message({ id: "v1", messageType: "TYPE_VOICEMAIL" })),
      get_transcription: () => [
        { transcript: "Hello", mediaChannel: 1 },
        { transcript: null },
        { transcript: "call me back" },
      ],
      download_recording: () => btoa("ID3audio"),
    });
    show();
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "Play voicemail" }));
    expect(await screen.findByText("Hello call me back")).toBeInTheDocument();
    expect(bridge.callsOf("get_transcription")[0].args).toEqual({ locationId: "L1", messageId: "v1" });
    expect(bridge.callsOf("download_recording")[0].args).toEqual({ locationId: "L1", messageId: "v1" });
    const blob = vi.mocked(URL.createObjectURL).mock.calls[0][0] as Blob;
    expect(blob.type).toBe("audio/mpeg");
    expect(await blob.text()).toBe("ID3audio");
    expect(document.querySelector("audio")).toHaveAttribute("src", "blob:voicemail");

    await user.click(screen.getByRole("button", { name: "Hide voicemail" }));
    await user.click(screen.getByRole("button", { name: "Play voicemail" }));
    expect(bridge.callsOf("download_recording")).toHaveLength(1);
  });

  it("shows (no transcript) when no sentence has text", async () => {
    bridgeWith({
      get_messages: () => page(message({ id: "v1", messageType: "TYPE_VOICEMAIL" })),
      get_transcription: () => [{ transcript: null }],
      download_recording: () => btoa("x"),
    });
    show();
    await userEvent.click(await screen.findByRole("button", { name: "Play voicemail" }));
    expect(await screen.findByText("(no transcript)")).toBeInTheDocument();
  });

  it("shows the failure without a player and asks again at the next opening, without the old failure", async () => {
    const bridge = bridgeWith({
      get_messages: () => page(message({ id: "v1", messageType: "TYPE_VOICEMAIL" })),
      get_transcription: () => [{ transcript: "hi" }],
      download_recording: () => Promise.reject("Resource not found."),
    });
    show();
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "Play voicemail" }));
    expect(await screen.findByText("Could not load voicemail.")).toBeInTheDocument();
    expect(document.querySelector("audio")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Hide voicemail" }));
    const retry = deferred();
    bridge.on("download_recording", () => retry.promise);
    await user.click(screen.getByRole("button", { name: "Play voicemail" }));
    await flush();
    expect(bridge.callsOf("download_recording")).toHaveLength(2);
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    expect(screen.queryByText("Could not load voicemail.")).toBeNull();
    await act(async () => retry.resolve(btoa("ID3")));
    expect(screen.getByText("hi")).toBeInTheDocument();
    expect(document.querySelector("audio")).not.toBeNull();
  });
});

describe("EmailFrame", () => {
  async function shownFrame(content: string) {
    bridgeWith({
      get_messages: () => page(message({ id: "e", messageType: "TYPE_EMAIL", emailMessageId: "em1" })),
      get_email_message: () => ({ id: "em1", body: content, contentType: "text/html" }),
    });
    show();
    await userEvent.click(await screen.findByRole("button", { name: "View full email" }));
    return (await screen.findByTitle("Email content")) as HTMLIFrameElement;
  }

  // The document's scroll height is never below its viewport, as in the web view.
  function loadWithContent(frame: HTMLIFrameElement, contentHeight: number) {
    const root = frame.contentDocument!.documentElement;
    Object.defineProperty(root, "scrollHeight", {
      configurable: true,
      get: () => Math.max(parseFloat(frame.style.height), contentHeight),
    });
    fireEvent.load(frame);
  }

  it.each([
    [516, "516px"],
    [40, "120px"],
  ])("fits the frame to a document %i px high", async (height, expected) => {
    const frame = await shownFrame("<p>x</p>");
    expect(frame.style.height).toBe("120px");
    loadWithContent(frame, height);
    expect(frame.style.height).toBe(expected);
  });

  it("measures the content, not the height the frame had", async () => {
    const frame = await shownFrame("<p>x</p>");
    frame.style.height = "2016px";
    loadWithContent(frame, 300);
    expect(frame.style.height).toBe("300px");
  });

  it("takes pointer input, so its text can be selected", async () => {
    const frame = await shownFrame("<p>x</p>");
    expect(frame).not.toHaveClass("pointer-events-none");
    expect(frame.parentElement).toHaveClass("rounded-md", "border", "bg-white", "overflow-hidden");
  });
});

describe("frameDocument", () => {
  const linksOf = (html: string) => {
    const doc = new DOMParser().parseFromString(frameDocument(html), "text/html");
    return [...doc.querySelectorAll("a, area, base")].map((e) => [e.textContent, e.getAttribute("href"), e.getAttribute("target")]);
  };

  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["http://example.com/", "http://example.com/"],
    ["mailto:ada@x.example", "mailto:ada@x.example"],
    ["tel:+15550100", "tel:+15550100"],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["ftp://example.com/f", null],
    ["data:text/html,hi", null],
    // relative links would load the app's own pages in the frame
    ["unsubscribe", null],
    ["#top", null],
  ])("keeps a link to %s as %s, with no target", (href, kept) => {
    expect(linksOf(`<p>Hi <a href="${href}" target="_blank">go</a></p>`)).toEqual([["go", kept, null]]);
  });

  it("drops the targets of every link and of the base, and resolves against the mail's own base", () => {
    expect(
      linksOf(
        '<base href="https://shop.example/" target="_blank"><a href="offer" target="_top">offer</a>' +
          '<map><area href="https://example.com/map" target="x" alt="m"></map>',
      ),
    ).toEqual([
      ["", "https://shop.example/", null],
      ["offer", "https://shop.example/offer", null],
      ["", "https://example.com/map", null],
    ]);
  });

  it("keeps the rest of the mail as it came", () => {
    const html = '<html><head><style>p { color: red }</style></head><body><p class="x">Hello <b>there</b></p></body></html>';
    const out = frameDocument(html);
    expect(out.startsWith("<html>")).toBe(true);
    expect(out).toContain("<style>p { color: red }</style>");
    expect(out).toContain('<p class="x">Hello <b>there</b></p>');
  });

  // The doctype chooses how the mail is laid out: it is the sender's, or none.
  const XHTML_PUBLIC = "-//W3C//DTD XHTML 1.0 Transitional//EN";
  const XHTML_SYSTEM = "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd";
  it.each([
    ["none", "<p>Hi</p>", null],
    ["the standard one", "<!doctype html><p>Hi</p>", ["html", "", ""]],
    ["a public one with its system id", `<!DOCTYPE html PUBLIC "${XHTML_PUBLIC}" "${XHTML_SYSTEM}"><p>Hi</p>`, ["html", XHTML_PUBLIC, XHTML_SYSTEM]],
    ["a public one alone", '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN"><p>Hi</p>', ["html", "-//W3C//DTD HTML 4.01 Transitional//EN", ""]],
    ["a system one alone", '<!DOCTYPE html SYSTEM "about:legacy-compat"><p>Hi</p>', ["html", "", "about:legacy-compat"]],
    ["an id holding a double quote", `<!DOCTYPE html PUBLIC 'odd "id"'><p>Hi</p>`, ["html", 'odd "id"', ""]],
  ])("keeps the mail's doctype: %s", (_, html, expected) => {
    const out = frameDocument(html);
    const type = new DOMParser().parseFromString(out, "text/html").doctype;
    expect(type && [type.name, type.publicId, type.systemId]).toEqual(expected);
    expect(out.match(/<!doctype/gi)?.length ?? 0).toBe(expected ? 1 : 0);
  });
});

