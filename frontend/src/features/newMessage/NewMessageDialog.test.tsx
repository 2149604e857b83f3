import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Dialog, DialogContent } from "@/components/ui/dialog";
import type { GhlContact, GhlPhoneNumber } from "@/lib/types";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import { contactInitials } from "@/features/panels/contactModel";
import { recipientName, resultName } from "./contactNames";
import { NewMessageDialog, type NewMessageDialogProps } from "./NewMessageDialog";

const contact = (fields: Partial<GhlContact>): GhlContact =>
  ({ id: "k", name: null, firstName: null, lastName: null, email: null, phone: null, ...fields }) as GhlContact;

const ANN = contact({ id: "k1", name: "Ann Lee", email: "ann@example.com", phone: "+15551234" });
const BOB = contact({ id: "k2", firstName: "Bob", lastName: "Stone", email: "bob@example.com" });
const NOBODY = contact({ id: "k3", name: "Walk-in" });

const number = (phoneNumber: string): GhlPhoneNumber => ({ sid: phoneNumber, phoneNumber, friendlyName: null }) as GhlPhoneNumber;

const ONE_LOCATION = [{ locationId: "L1", locationName: "Downtown" }];

function bridgeWith(handlers: Record<string, Handler> = {}) {
  return installFakeBridge({
    get_me: () => ({ name: "Me", email: "me@example.com" }),
    get_phone_numbers: () => ({ phoneNumbers: [number("+15550001"), number("+15550002")] }),
    search_contacts: () => ({ contacts: [ANN, BOB, NOBODY], meta: null, total: 3, count: 3 }),
    send_message: () => ({ message: { conversationId: "conv-new" }, messageId: "m1" }),
    ...handlers,
  });
}

function props(overrides: Partial<NewMessageDialogProps> = {}): NewMessageDialogProps {
  return { locations: ONE_LOCATION, initialLocationId: "L1", onSent: vi.fn(), onClose: vi.fn(), ...overrides };
}

const flush = () => act(async () => {});
const searchBox = () => screen.getByRole("textbox", { name: "Search contacts" });
const resultButtons = () => screen.queryAllByRole("button").filter((b) => b.className.includes("border-b"));

async function shown(p = props()) {
  render(
    <Dialog open>
      <DialogContent showCloseButton={false} aria-describedby={undefined}>
        <NewMessageDialog {...p} />
      </DialogContent>
    </Dialog>,
  );
  await flush();
  return p;
}

async function pickContact(user: ReturnType<typeof userEvent.setup>, name: string) {
  await user.type(searchBox(), "a");
  await user.click(await screen.findByRole("button", { name: new RegExp(name) }));
}

describe("contact names", () => {
  it.each([
    [contact({ name: "Ann Lee", firstName: "A" }), "Ann Lee", "Ann Lee"],
    [contact({ firstName: "Bob", lastName: "Stone" }), "Bob Stone", ""],
    [contact({ lastName: "Stone", email: "s@x.com" }), "Stone", "s@x.com"],
    [contact({ email: "s@x.com", phone: "+1" }), "s@x.com", "s@x.com"],
    [contact({ phone: "+1555" }), "+1555", "+1555"],
    [contact({}), "Unknown", ""],
  ])("%o is listed as %j and addressed as %j", (c, listed, addressed) => {
    expect(resultName(c)).toBe(listed);
    expect(recipientName(c)).toBe(addressed);
  });

  it("makes the avatar from the first two characters", () => {
    expect(contactInitials("ann lee")).toBe("AN");
    expect(contactInitials("😀x")).toBe("😀X");
    expect(contactInitials("+1555")).toBe("+1");
  });
});

describe("contact search", () => {
  it("searches on every keystroke with the text as typed and 20 results at most", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    await shown();
    expect(searchBox()).toHaveFocus();
    await user.type(searchBox(), "an ");
    expect(bridge.callsOf("search_contacts").map((c) => c.args)).toEqual([
      { locationId: "L1", request: { locationId: "L1", query: "a", pageLimit: 20 } },
      { locationId: "L1", request: { locationId: "L1", query: "an", pageLimit: 20 } },
      { locationId: "L1", request: { locationId: "L1", query: "an ", pageLimit: 20 } },
    ]);
    const rows = resultButtons();
    expect(rows.map((r) => r.textContent)).toEqual([
      "ANAnn Leeann@example.com",
      "BOBob Stonebob@example.com",
      "WAWalk-in",
    ]);
  });

  it("empties the results without a request when the text is cleared", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    await shown();
    await user.type(searchBox(), "a");
    expect(resultButtons()).toHaveLength(3);
    await user.clear(searchBox());
    expect(resultButtons()).toHaveLength(0);
    await user.type(searchBox(), "  ");
    expect(bridge.callsOf("search_contacts")).toHaveLength(1);
  });

  it("applies only the newest search, whatever order the answers come in", async () => {
    const user = userEvent.setup();
    const answers = new Map<string, ReturnType<typeof deferred>>();
    bridgeWith({
      search_contacts: (args) => {
        const d = deferred();
        answers.set((args!.request as { query: string }).query, d);
        return d.promise;
      },
    });
    await shown();
    await user.type(searchBox(), "bob");
    expect(screen.getByText("Searching…")).toBeInTheDocument();
    await act(async () => answers.get("bob")!.resolve({ contacts: [BOB] }));
    expect(screen.queryByText("Searching…")).toBeNull();
    await act(async () => answers.get("b")!.resolve({ contacts: [ANN] }));
    await act(async () => answers.get("bo")!.reject("late failure"));
    expect(resultButtons().map((r) => r.textContent)).toEqual(["BOBob Stonebob@example.com"]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows a failed search unchanged above the results it keeps, until a send starts", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    await shown();
    await user.type(searchBox(), "a");
    bridge.on("search_contacts", () => Promise.reject("Forbidden – token lacks required scope."));
    await user.type(searchBox(), "n");
    expect(await screen.findByRole("alert")).toHaveTextContent("Forbidden – token lacks required scope.");
    expect(resultButtons()).toHaveLength(3);
    bridge.on("search_contacts", () => ({ contacts: [ANN] }));
    await user.type(searchBox(), "n");
    expect(screen.getByRole("alert")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: /Ann Lee/ }));
    expect(screen.getByRole("alert")).toBeInTheDocument();
    await user.type(screen.getByRole("textbox", { name: "Message" }), "Hi");
    await user.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(1));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("picking a contact", () => {
  it.each([
    ["with phone and e-mail on SMS with a switch", "Ann Lee", "SMS", true],
    ["with only an e-mail on Email without a switch", "Bob Stone", "Email", false],
  ])("opens a contact %s", async (_, name, channel, switchShown) => {
    const user = userEvent.setup();
    bridgeWith();
    await shown();
    await pickContact(user, name);
    const group = screen.queryByRole("group", { name: "Channel" });
    expect(group !== null).toBe(switchShown);
    if (group) expect(within(group).getByRole("button", { name: channel })).toHaveAttribute("aria-pressed", "true");
    expect(screen.queryByText(/Chars:/) !== null).toBe(channel === "SMS");
    expect(screen.queryByLabelText("Subject") !== null).toBe(channel === "Email");
  });

  it("says a contact without phone or e-mail can't be messaged, and goes back", async () => {
    const user = userEvent.setup();
    bridgeWith();
    await shown();
    await pickContact(user, "Walk-in");
    expect(screen.getByText("No Phone or Email on File")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Send" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Back" }));
    expect(searchBox()).toHaveValue("a");
  });

  it("goes back to the search with its text and results, focused", async () => {
    const user = userEvent.setup();
    bridgeWith();
    await shown();
    await pickContact(user, "Ann Lee");
    expect(screen.getByText("To: Ann Lee")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Back" }));
    expect(searchBox()).toHaveValue("a");
    expect(searchBox()).toHaveFocus();
    expect(resultButtons()).toHaveLength(3);
  });

  it("starts each pick with an empty message, subject and Cc", async () => {
    const user = userEvent.setup();
    bridgeWith();
    await shown();
    await pickContact(user, "Bob Stone");
    await user.type(screen.getByLabelText("Subject"), "Hello");
    await user.type(screen.getByRole("textbox", { name: "Message" }), "Text");
    await user.click(screen.getByRole("button", { name: "Cc/Bcc" }));
    await user.click(screen.getByRole("button", { name: "Back" }));
    await user.click(screen.getByRole("button", { name: /Bob Stone/ }));
    expect(screen.getByLabelText("Subject")).toHaveValue("");
    expect(screen.getByRole("textbox", { name: "Message" })).toHaveValue("");
    expect(screen.queryByLabelText("Cc")).toBeNull();
    expect(screen.getByLabelText("From")).toHaveValue("me@example.com");
  });
});

describe("sending", () => {
  it("sends an SMS to the contact's number from the location's first number and reports the conversation", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    const p = await shown();
    await pickContact(user, "Ann Lee");
    const send = screen.getByRole("button", { name: "Send" });
    expect(send).toBeDisabled();
    await user.type(screen.getByRole("textbox", { name: "Message" }), "Hi Ann{Enter}");
    await user.click(send);
    await waitFor(() => expect(p.onSent).toHaveBeenCalledWith("conv-new"));
    expect(p.onClose).not.toHaveBeenCalled();
    expect(bridge.callsOf("send_message")[0].args).toEqual({
      locationId: "L1",
      request: { type: "SMS", message: "Hi Ann\n", contactId: "k1", fromNumber: "+15550001", toNumber: "+15551234" },
    });
  });

  it("sends an e-mail to the contact's address without a number", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith();
    const p = await shown();
    await pickContact(user, "Ann Lee");
    await user.click(within(screen.getByRole("group", { name: "Channel" })).getByRole("button", { name: "Email" }));
    await user.type(screen.getByLabelText("Subject"), "Welcome");
    await user.click(screen.getByRole("button", { name: "Cc/Bcc" }));
    await user.type(screen.getByLabelText("Bcc"), "boss@example.com");
    await user.type(screen.getByRole("textbox", { name: "Message" }), "<b>Hi</b>");
    await user.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(p.onSent).toHaveBeenCalled());
    expect(bridge.callsOf("send_message")[0].args!.request).toEqual({
      type: "Email",
      message: "<b>Hi</b>",
      contactId: "k1",
      subject: "Welcome",
      html: "<p>&lt;b&gt;Hi&lt;/b&gt;</p>",
      emailTo: "ann@example.com",
      emailFrom: "me@example.com",
      emailBcc: ["boss@example.com"],
    });
  });

  it("closes when the answer names no conversation", async () => {
    const user = userEvent.setup();
    bridgeWith({ send_message: () => ({ message: null, messageId: "m1" }) });
    const p = await shown();
    await pickContact(user, "Ann Lee");
    await user.type(screen.getByRole("textbox", { name: "Message" }), "Hi");
    await user.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(p.onClose).toHaveBeenCalledTimes(1));
    expect(p.onSent).not.toHaveBeenCalled();
  });

  it("stays open with everything typed when the send fails", async () => {
    const user = userEvent.setup();
    const answer = deferred();
    bridgeWith({ send_message: () => answer.promise });
    const p = await shown();
    await pickContact(user, "Ann Lee");
    await user.type(screen.getByRole("textbox", { name: "Message" }), "Hi");
    await user.click(screen.getByRole("button", { name: "Send" }));
    expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
    await act(async () => answer.reject("HTTP 500: no body"));
    expect(screen.getByRole("alert")).toHaveTextContent("HTTP 500: no body");
    expect(screen.getByRole("textbox", { name: "Message" })).toHaveValue("Hi");
    expect(screen.getByText("To: Ann Lee")).toBeInTheDocument();
    expect(p.onSent).not.toHaveBeenCalled();
    expect(p.onClose).not.toHaveBeenCalled();
  });

  it("closes from its close button", async () => {
    const user = userEvent.setup();
    bridgeWith();
    const p = await shown();
    await user.click(screen.getByRole("button", { name: "Close new message" }));
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });
});

const TWO_LOCATIONS = [
  { locationId: "L1", locationName: "Downtown" },
  { locationId: "L2", locationName: "Uptown" },
];

describe("location", () => {
  it("has no location menu with one location", async () => {
    bridgeWith();
    await shown();
    expect(screen.queryByRole("button", { name: /^Location:/ })).toBeNull();
  });

  it.each([
    ["the given location", "L2", "Uptown"],
    ["the first location without one", "", "Downtown"],
  ])("starts on %s", async (_, initial, name) => {
    const bridge = bridgeWith();
    await shown(props({ locations: TWO_LOCATIONS, initialLocationId: initial }));
    expect(screen.getByRole("button", { name: `Location: ${name}` })).toBeInTheDocument();
    expect(bridge.callsOf("get_phone_numbers")[0].args).toEqual({ locationId: initial || "L1" });
  });

  it("runs the current search again in the chosen location and sends from its first number", async () => {
    const user = userEvent.setup();
    const bridge = bridgeWith({
      get_phone_numbers: (args) => ({
        phoneNumbers: args!.locationId === "L2" ? [number("+15552220000")] : [number("+15550001"), number("+15550002")],
      }),
    });
    await shown(props({ locations: TWO_LOCATIONS }));
    await user.type(searchBox(), "ann");
    await user.click(screen.getByRole("button", { name: "Location: Downtown" }));
    const items = screen.getAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual(["Downtown", "Uptown"]);
    expect(screen.queryByRole("menuitemradio")).toBeNull();
    await user.click(screen.getByRole("menuitem", { name: "Uptown" }));
    expect(screen.getByRole("button", { name: "Location: Uptown" })).toBeInTheDocument();
    expect(bridge.callsOf("search_contacts").at(-1)!.args).toEqual({
      locationId: "L2",
      request: { locationId: "L2", query: "ann", pageLimit: 20 },
    });
    await user.click(await screen.findByRole("button", { name: /Ann Lee/ }));
    await user.type(screen.getByRole("textbox", { name: "Message" }), "Hi");
    await user.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(bridge.callsOf("send_message")).toHaveLength(1));
    expect(bridge.callsOf("send_message")[0].args).toMatchObject({
      locationId: "L2",
      request: { fromNumber: "+15552220000", toNumber: "+15551234" },
    });
  });
});
