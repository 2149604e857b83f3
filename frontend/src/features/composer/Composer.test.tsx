import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { resetAiAvailability } from "@/lib/aiAvailability";
import type { GhlMessage, GhlPhoneNumber } from "@/lib/types";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import { Composer, type ComposerProps } from "./Composer";

const number = (phoneNumber: string | null, friendlyName: string | null = null): GhlPhoneNumber =>
  ({ sid: phoneNumber, phoneNumber, friendlyName }) as GhlPhoneNumber;

const msg = (fields: Partial<GhlMessage>): GhlMessage =>
  ({ id: "m", conversationId: "c1", body: null, direction: null, emailMessageId: null, ...fields }) as GhlMessage;

const NUMBERS: Record<string, GhlPhoneNumber[]> = {
  L1: [number("+15550001", "Front desk"), number("+15550002")],
  L2: [number("+15559999", "Branch")],
};

function bridgeWith(handlers: Record<string, Handler> = {}) {
  return installFakeBridge({
    get_me: () => ({ name: "Me", email: "me@example.com" }),
    get_phone_numbers: (args) => ({ phoneNumbers: NUMBERS[args!.locationId as string] ?? [] }),
    ai_detect_providers: () => [],
    ai_get_settings: () => ({ provider: null, model: null, memoryEnabled: true }),
    send_message: () => ({ message: null, messageId: "new" }),
    create_note: () => ({ note: { id: "n1" } }),
    ...handlers,
  });
}

const aiOn = {
  ai_detect_providers: () => [{ provider: "ollama", running: true, models: ["gemma"] }],
  ai_get_settings: () => ({ provider: "ollama", model: "gemma", memoryEnabled: true }),
};

function props(overrides: Partial<ComposerProps> = {}): ComposerProps {
  return {
    locationId: "L1",
    conversationId: "c1",
    contactId: "k1",
    channel: "TYPE_PHONE",
    hasContactPhone: true,
    hasContactEmail: true,
    contactEmail: "ann@example.com",
    messages: [],
    onSent: vi.fn(),
    ...overrides,
  };
}

const flush = () => act(async () => {});
const textArea = () => screen.getByRole("textbox", { name: "Message" });
const sendButton = () => screen.getByRole("button", { name: "Send" });
const channelButton = (name: string) =>
  within(screen.getByRole("group", { name: "Channel" })).getByRole("button", { name });

async function shown(p: ComposerProps) {
  const view = render(<Composer {...p} />);
  await flush();
  return view;
}

beforeEach(() => resetAiAvailability());

describe("channels", () => {
  it.each([
    ["an e-mail conversation with an address", { channel: "TYPE_EMAIL" }, "Email"],
    ["an e-mail conversation without an address", { channel: "TYPE_EMAIL", hasContactEmail: false, contactEmail: null }, "SMS"],
    ["an SMS conversation", {}, "SMS"],
  ])("opens %s on %s", async (_, overrides, expected) => {
    bridgeWith();
    await shown(props(overrides));
    expect(channelButton(expected === "Email" ? "Email" : "SMS")).toHaveAttribute("aria-pressed", "true");
  });

  it("offers only the internal comment, without a switch, when the contact has neither phone nor e-mail", async () => {
    bridgeWith();
    await shown(props({ hasContactPhone: false, hasContactEmail: false, contactEmail: null }));
    expect(screen.queryByRole("group", { name: "Channel" })).toBeNull();
    expect(textArea()).toHaveAttribute("placeholder", "@ to tag users — internal comment, visible only to your team.");
    expect(screen.queryByRole("button", { name: "Attach files" })).toBeNull();
  });

  it("empties the text, subject, Cc, Bcc and files when the channel changes", async () => {
    const user = userEvent.setup();
    bridgeWith();
    await shown(props({ channel: "TYPE_EMAIL" }));
    await user.type(textArea(), "Hello");
    await user.type(screen.getByLabelText("Subject"), "Quote");
    await user.click(screen.getByRole("button", { name: "Cc/Bcc" }));
    await user.type(screen.getByLabelText("Cc"), "a@x.com");
    await user.upload(screen.getByTestId("composer-file-input"), new File(["x"], "a.png"));
    expect(screen.getByText("a.png")).toBeInTheDocument();

    await user.click(channelButton("SMS"));
    await user.click(channelButton("Email"));
    expect(textArea()).toHaveValue("");
    expect(screen.getByLabelText("Subject")).toHaveValue("");
    expect(screen.queryByLabelText("Cc")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Cc/Bcc" }));
    expect(screen.getByLabelText("Cc")).toHaveValue("");
    expect(screen.queryByText("a.png")).toBeNull();
  });

  it("counts the SMS text in UTF-16 units", async () => {
    const user = userEvent.setup();
    bridgeWith();
    await shown(props());
    expect(screen.getByText("Chars: 0 · Segs: 0")).toBeInTheDocument();
    await user.type(textArea(), "hi 😀");
    expect(screen.getByText("Chars: 5 · Segs: 1")).toBeInTheDocument();
  });
});

describe("drafts", () => {
  it("keeps each conversation's text and subject when switching, written only on the switch", async () => {
    const user = userEvent.setup();
    bridgeWith();
    const p = props({ channel: "TYPE_EMAIL" });
    const { rerender } = await shown(p);
    await user.type(textArea(), "Draft for A");
    await user.type(screen.getByLabelText("Subject"), "Subject A");
    expect(localStorage.getItem("kestrovane.draft.c1")).toBeNull();

    rerender(<Composer {...p} conversationId="c2" />);
    expect(JSON.parse(localStorage.getItem("kestrovane.draft.c1")!)).toEqual({ body: "Draft for A", subject: "Subject A" });
    expect(textArea()).toHaveValue("");
    await user.type(textArea(), "   ");

    rerender(<Composer {...p} conversationId="c1" />);
    expect(textArea()).toHaveValue("Draft for A");
    expect(screen.getByLabelText("Subject")).toHaveValue("Subject A");
    // Blanks only leave no draft behind.
    expect(localStorage.getItem("kestrovane.draft.c2")).toBeNull();
  });

  it("starts a conversation on its default channel with Cc/Bcc hidden and no files", async () => {
    const user = userEvent.setup();
    bridgeWith();
    const p = props({ channel: "TYPE_EMAIL" });
    const { rerender } = await shown(p);
    await user.click(screen.getByRole("button", { name: "Cc/Bcc" }));
    await user.upload(screen.getByTestId("composer-file-input"), new File(["x"], "a.png"));
    rerender(<Composer {...p} conversationId="c2" channel="TYPE_SMS" />);
    expect(channelButton("SMS")).toHaveAttribute("aria-pressed", "true");
    expect(screen.queryByText("a.png")).toBeNull();
    await user.click(channelButton("Email"));
    expect(screen.queryByLabelText("Cc")).toBeNull();
  });
});

describe("sending", () => {
  it("uploads picked files, then sends the SMS with the returned addresses and clears itself", async () => {
    const user = userEvent.setup();
    localStorage.setItem("kestrovane.draft.c1", JSON.stringify({ body: "Your invoice", subject: "" }));
    const bridge = bridgeWith({
      upload_file_attachments: () => ({ f1: "https://cdn/invoice.pdf", f2: "https://cdn/photo" }),
    });
    const p = props();
    await shown(p);
    expect(textArea()).toHaveValue("Your invoice");
    await user.upload(screen.getByTestId("composer-file-input"), [
      new File([new Uint8Array([1, 2, 3])], "invoice.pdf", { type: "application/pdf" }),
      new File(["hi"], "photo"),
    ]);
    await user.click(sendButton());

    await waitFor(() => expect(p.onSent).toHaveBeenCalledTimes(1));
    const order = bridge.calls.map((c) => c.cmd).filter((c) => c === "upload_file_attachments" || c === "send_message");
    expect(order).toEqual(["upload_file_attachments", "send_message"]);
    expect(bridge.callsOf("upload_file_attachments")[0].args).toEqual({
      locationId: "L1",
      conversationId: "c1",
      contactId: "k1",
      files: [
        { fileName: "invoice.pdf", mimeType: "application/pdf", dataBase64: "AQID" },
        { fileName: "photo", mimeType: "application/octet-stream", dataBase64: "aGk=" },
      ],
    });
    expect(bridge.callsOf("send_message")[0].args).toEqual({
      locationId: "L1",
      request: {
        type: "SMS",
        message: "Your invoice",
        conversationId: "c1",
        contactId: "k1",
        fromNumber: "+15550001",
        attachments: ["https://cdn/invoice.pdf", "https://cdn/photo"],
      },
    });
    expect(textArea()).toHaveValue("");
    expect(screen.queryByText("invoice.pdf")).toBeNull();
    expect(localStorage.getItem("kestrovane.draft.c1")).toBeNull();
  });

  it("sends files alone with an empty message", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith({ upload_file_attachments: () => ({ a: "https://cdn/a" }) });
    await shown(props());
    expect(sendButton()).toBeDisabled();
    await user.upload(screen.getByTestId("composer-file-input"), new File(["x"], "a.png"));
    await user.click(sendButton());
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(1));
    expect(bridge.callsOf("send_message")[0].args!.request).toMatchObject({ message: "", attachments: ["https://cdn/a"] });
  });

  it("sends without attachments when the conversation has no contact, and empties the file list", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    const p = props({ contactId: null });
    await shown(p);
    await user.type(textArea(), "Hi");
    await user.upload(screen.getByTestId("composer-file-input"), new File(["x"], "a.png"));
    await user.click(sendButton());
    await waitFor(() => expect(p.onSent).toHaveBeenCalled());
    expect(bridge.callsOf("upload_file_attachments")).toHaveLength(0);
    expect(bridge.callsOf("send_message")[0].args!.request).toEqual({
      type: "SMS",
      message: "Hi",
      conversationId: "c1",
      fromNumber: "+15550001",
    });
    expect(screen.queryByText("a.png")).toBeNull();
  });

  it("replies by e-mail with escaped html in the thread of the newest e-mail, Cc only while shown", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    const messages = [
      msg({ emailMessageId: "em-1", direction: "inbound" }),
      msg({ emailMessageId: "em-2", direction: "outbound" }),
      msg({ direction: "inbound" }),
    ];
    await shown(props({ channel: "TYPE_EMAIL", messages }));
    expect(screen.getByLabelText("From")).toHaveValue("me@example.com");
    await user.type(textArea(), "1 < 2 & 3{Shift>}{Enter}{/Shift}bye");
    await user.type(screen.getByLabelText("Subject"), "Re: sums");
    await user.click(screen.getByRole("button", { name: "Cc/Bcc" }));
    await user.type(screen.getByLabelText("Cc"), "cc@x.com");
    await user.type(screen.getByLabelText("Bcc"), "bcc@x.com, other@x.com");
    await user.click(screen.getByRole("button", { name: "Hide Cc/Bcc" }));
    await user.click(sendButton());
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(1));
    expect(bridge.callsOf("send_message")[0].args!.request).toEqual({
      type: "Email",
      message: "1 < 2 & 3\nbye",
      conversationId: "c1",
      contactId: "k1",
      subject: "Re: sums",
      html: "<p>1 &lt; 2 &amp; 3<br>bye</p>",
      emailTo: "ann@example.com",
      emailFrom: "me@example.com",
      threadId: "em-2",
    });
  });

  it("records an internal comment as a note on the contact", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    const p = props();
    await shown(p);
    await user.click(channelButton("Internal Comment"));
    await user.type(textArea(), "Called, no answer");
    await user.click(sendButton());
    await waitFor(() => expect(p.onSent).toHaveBeenCalled());
    expect(bridge.callsOf("create_note")[0].args).toEqual({
      locationId: "L1",
      contactId: "k1",
      request: { body: "Called, no answer" },
    });
    expect(bridge.callsOf("send_message")).toHaveLength(0);
  });

  it("sends no note for a conversation without a contact, and keeps the text", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    const p = props({ contactId: null, hasContactPhone: false, hasContactEmail: false, contactEmail: null });
    await shown(p);
    await user.type(textArea(), "Note");
    await user.click(sendButton());
    await flush();
    expect(bridge.callsOf("create_note")).toHaveLength(0);
    expect(p.onSent).not.toHaveBeenCalled();
    expect(textArea()).toHaveValue("Note");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  const uploaded = () => ({ a: "https://cdn/a.png" });
  it.each([
    ["the upload", { upload_file_attachments: () => Promise.reject("Resource not found.") }, "Resource not found.", 0],
    [
      "the send",
      { upload_file_attachments: uploaded, send_message: () => Promise.reject("Rate limit exceeded – retry after a moment.") },
      "Rate limit exceeded – retry after a moment.",
      1,
    ],
  ])("keeps everything and shows the text unchanged when %s fails", async (_, failing, shownText, sends) => {
    const user = userEvent.setup();
    const bridge = bridgeWith(failing);
    const p = props();
    await shown(p);
    await user.type(textArea(), "Hello");
    await user.upload(screen.getByTestId("composer-file-input"), new File(["x"], "a.png"));
    await user.click(sendButton());
    expect(await screen.findByRole("alert")).toHaveTextContent(shownText);
    expect(textArea()).toHaveValue("Hello");
    expect(screen.getByText("a.png")).toBeInTheDocument();
    expect(p.onSent).not.toHaveBeenCalled();
    expect(bridge.callsOf("send_message")).toHaveLength(sends);
    expect(sendButton()).toBeEnabled();
  });

  it("sends on Ctrl+Enter or Cmd+Enter; Enter alone starts a new line", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    await shown(props());
    await user.type(textArea(), "one{Enter}two");
    expect(textArea()).toHaveValue("one\ntwo");
    expect(bridge.callsOf("send_message")).toHaveLength(0);
    await user.keyboard("{Control>}{Enter}{/Control}");
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(1));
    expect(bridge.callsOf("send_message")[0].args!.request).toMatchObject({ message: "one\ntwo" });
    await user.type(textArea(), "three");
    await user.keyboard("{Meta>}{Enter}{/Meta}");
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(2));
    expect(textArea()).toHaveValue("");
  });

  it("starts no second send while one runs", async () => {
    const user = userEvent.setup();
    const answer = deferred();
    const bridge = bridgeWith({ send_message: () => answer.promise });
    await shown(props());
    await user.type(textArea(), "Hi");
    await user.click(sendButton());
    expect(sendButton()).toBeDisabled();
    await user.keyboard("{Control>}{Enter}{/Control}");
    expect(bridge.callsOf("send_message")).toHaveLength(1);
    await act(async () => answer.resolve({ message: null, messageId: "x" }));
    expect(textArea()).toHaveValue("");
  });
});

describe("sender", () => {
  it("offers and sends numbers that the CRM lists without a sid", async () => {
    const user = userEvent.setup();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = bridgeWith({
      get_phone_numbers: () => ({
        phoneNumbers: [
          { ...number("+15550001", "Main line"), sid: null },
          { ...number("+15550002"), sid: null },
        ],
      }),
    });
    await shown(props());
    const picker = screen.getByRole("combobox", { name: "From number" });
    expect(within(picker).getAllByRole("option").map((o) => o.textContent)).toEqual(["Main line", "+15550002"]);
    await user.selectOptions(picker, "+15550002");
    await user.type(textArea(), "Hi");
    await user.click(sendButton());
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(1));
    expect(bridge.callsOf("send_message")[0].args).toMatchObject({ request: { fromNumber: "+15550002" } });
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("picks the first number of the location, offers a choice, and follows a change of location", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    const p = props();
    const { rerender } = await shown(p);
    const picker = screen.getByRole("combobox", { name: "From number" });
    expect(picker).toHaveValue("+15550001");
    expect(screen.getByRole("option", { name: "Front desk" })).toBeInTheDocument();
    expect(screen.getByRole("option", { name: "+15550002" })).toBeInTheDocument();
    await user.selectOptions(picker, "+15550002");

    rerender(<Composer {...p} conversationId="c9" locationId="L2" />);
    await flush();
    // One number: no picker, but it is still the sender.
    expect(screen.queryByRole("combobox", { name: "From number" })).toBeNull();
    await user.type(textArea(), "Hi");
    await user.click(sendButton());
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(1));
    expect(bridge.callsOf("send_message")[0].args).toMatchObject({ locationId: "L2", request: { fromNumber: "+15559999" } });
  });

  it("keeps a sender address the user typed before the account answered", async () => {
    const user = userEvent.setup();
    const me = deferred();
    bridgeWith({ get_me: () => me.promise });
    await shown(props({ channel: "TYPE_EMAIL" }));
    await user.type(screen.getByLabelText("From"), "typed@example.com");
    await act(async () => me.resolve({ name: "Me", email: "me@example.com" }));
    expect(screen.getByLabelText("From")).toHaveValue("typed@example.com");
  });

  it("shows nothing when the numbers or the account cannot be read", async () => {
    bridgeWith({ get_me: () => Promise.reject("HTTP 500: no body"), get_phone_numbers: () => Promise.reject("Network error: x") });
    await shown(props({ channel: "TYPE_EMAIL" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByLabelText("From")).toHaveValue("");
  });
});

describe("Generate draft", () => {
  it("is offered only while AI is available and not on the internal comment", async () => {
    const user = userEvent.setup();
    bridgeWith();
    const { unmount } = await shown(props());
    expect(screen.queryByRole("button", { name: "Generate draft" })).toBeNull();
    unmount();
    resetAiAvailability();

    bridgeWith(aiOn);
    await shown(props());
    expect(screen.getByRole("button", { name: "Generate draft" })).toBeInTheDocument();
    await user.click(channelButton("Internal Comment"));
    expect(screen.queryByRole("button", { name: "Generate draft" })).toBeNull();
  });

  it("sends the thread as chat turns and replaces the text with the draft", async () => {
    const user = userEvent.setup();
    const draft = deferred<string>();
    const bridge = bridgeWith({ ...aiOn, ai_generate_draft: () => draft.promise });
    const messages = [msg({ direction: "inbound", body: "Price?" }), msg({ direction: "outbound", body: "$10" })];
    await shown(props({ channel: "TYPE_EMAIL", contactId: null, messages }));
    await user.type(textArea(), "old text");
    await user.click(screen.getByRole("button", { name: "Generate draft" }));
    expect(screen.getByRole("button", { name: "Generating…" })).toBeDisabled();
    await act(async () => draft.resolve("Thanks for asking!"));
    expect(textArea()).toHaveValue("Thanks for asking!");
    expect(bridge.callsOf("ai_generate_draft")[0].args).toEqual({
      locationId: "L1",
      conversationId: "c1",
      contactId: null,
      channel: "Email",
      messages: [
        { role: "user", content: "Price?" },
        { role: "assistant", content: "$10" },
      ],
    });
  });

  it("shows a failed draft through the friendly error text", async () => {
    const user = userEvent.setup();
    bridgeWith({ ...aiOn, ai_generate_draft: () => Promise.reject("Network error: connection refused") });
    await shown(props());
    await user.type(textArea(), "keep me");
    await user.click(screen.getByRole("button", { name: "Generate draft" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Couldn't reach the server. Check your connection and try again.",
    );
    expect(textArea()).toHaveValue("keep me");
  });
});

describe("answers after the conversation changed", () => {
  it("do not touch the conversation now shown", async () => {
    const user = userEvent.setup();
    const draft = deferred<string>();
    const sent = deferred();
    const bridge = bridgeWith({ ...aiOn, ai_generate_draft: () => draft.promise, send_message: () => sent.promise });
    const p = props();
    const { rerender } = await shown(p);
    await user.type(textArea(), "to A");
    await user.click(screen.getByRole("button", { name: "Generate draft" }));
    await user.click(sendButton());
    rerender(<Composer {...p} conversationId="c2" />);
    await user.type(textArea(), "typing in B");

    await act(async () => draft.resolve("AI text for A"));
    await act(async () => sent.resolve({ message: null, messageId: "x" }));
    expect(textArea()).toHaveValue("typing in B");
    expect(p.onSent).not.toHaveBeenCalled();
    // A's text went out, so its draft saved on the switch is gone.
    expect(bridge.callsOf("send_message")).toHaveLength(1);
    expect(localStorage.getItem("kestrovane.draft.c1")).toBeNull();
  });
});

describe("sender after a change of location", () => {
  it("keeps no number of the location before when the new one's numbers can't be read", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    const p = props();
    const { rerender } = await shown(p);
    bridge.on("get_phone_numbers", () => Promise.reject("Network error: offline"));
    rerender(<Composer {...p} conversationId="c9" locationId="L2" />);
    await flush();
    await user.type(textArea(), "Hi");
    await user.click(sendButton());
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(1));
    expect(bridge.callsOf("send_message")[0].args!.request).not.toHaveProperty("fromNumber");
  });
});
