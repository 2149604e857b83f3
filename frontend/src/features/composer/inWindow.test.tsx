// The writing screens inside the inbox window: the composer under the thread,
// kept across conversations, and the new-message dialog's starting location.
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, expect, it } from "vitest";
import { DezarWindow } from "@/features/inbox/DezarWindow";
import { resetAiAvailability } from "@/lib/aiAvailability";
import { installFakeBridge } from "@/test/fakeBridge";
import { conversation, message } from "@/test/records";

const LOCATIONS = [
  { locationId: "L1", locationName: "North" },
  { locationId: "L2", locationName: "South" },
];

beforeEach(() => resetAiAvailability());

function bridge() {
  return installFakeBridge({
    "plugin:updater|check": () => null,
    ai_detect_providers: () => [],
    ai_get_settings: () => ({ provider: null, model: null, memoryEnabled: false }),
    get_me: () => ({ name: "Me", email: "me@example.com" }),
    get_phone_numbers: () => ({ phoneNumbers: [] }),
    search_conversations: (args) => ({
      conversations:
        args?.locationId === "L2"
          ? [conversation({ id: "s1", locationId: "L2", contactId: "k1", fullName: "Sam South", phone: "+1555", lastMessageDate: 2 })]
          : [conversation({ id: "n1", locationId: "L1", contactId: "k2", fullName: "Nora North", phone: "+1666", lastMessageDate: 1 })],
      meta: null,
      total: null,
    }),
    get_messages: (args) => ({
      messages: { lastMessageId: null, nextPage: null, messages: [message({ id: "m", body: `in ${args?.conversationId}` })] },
    }),
    send_message: () => ({ message: null, messageId: "x" }),
  });
}

it("keeps one composer across conversations, with each one's draft, and reloads the thread after a send", async () => {
  const fake = bridge();
  render(<DezarWindow locations={LOCATIONS} />);
  const user = userEvent.setup();
  await user.click(await screen.findByRole("button", { name: /Sam South/ }));
  await screen.findByText("in s1");
  // In jsdom the panel handles take every pointer press (no layout), so focus the field directly.
  const box = screen.getByRole("textbox", { name: "Message" });
  act(() => box.focus());
  await user.type(box, "for Sam", { skipClick: true });

  await user.click(screen.getByRole("button", { name: /Nora North/ }));
  await screen.findByText("in n1");
  expect(screen.getByRole("textbox", { name: "Message" })).toHaveValue("");
  await user.click(screen.getByRole("button", { name: /Sam South/ }));
  await screen.findByText("in s1");
  expect(screen.getByRole("textbox", { name: "Message" })).toHaveValue("for Sam");

  const loads = fake.callsOf("get_messages").length;
  await user.click(screen.getByRole("button", { name: "Send" }));
  await waitFor(() => expect(fake.callsOf("get_messages")).toHaveLength(loads + 1));
  expect(fake.callsOf("send_message")[0].args).toMatchObject({
    locationId: "L2",
    request: { type: "SMS", message: "for Sam", conversationId: "s1", contactId: "k1" },
  });
  // The composer was created once: the sender's account was asked for once.
  expect(fake.callsOf("get_me")).toHaveLength(1);
});

it.each([
  ["the first location with nothing selected", null, "North"],
  ["the selected conversation's location", /Sam South/, "South"],
])("starts New Message on %s", async (_, row, name) => {
  bridge();
  render(<DezarWindow locations={LOCATIONS} />);
  const user = userEvent.setup();
  await screen.findByRole("button", { name: /Sam South/ });
  if (row) await user.click(screen.getByRole("button", { name: row }));
  await user.click(screen.getByRole("button", { name: "New Message" }));
  expect(await screen.findByRole("button", { name: `Location: ${name}` })).toBeInTheDocument();
  await user.click(screen.getByRole("button", { name: "Close new message" }));
  expect(screen.queryByRole("dialog")).toBeNull();
});
