import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { deferred, installFakeBridge, type Handler } from "@/test/fakeBridge";
import { ContactPanel } from "./ContactPanel";
import { appointmentsOf, contactInitials, contactName } from "./contactModel";

const flush = () => act(async () => {});

const contact = (fields: Record<string, unknown> = {}) => ({
  contact: {
    id: "k1",
    name: "Ada Lovelace",
    firstName: "Ada",
    lastName: "Lovelace",
    companyName: "Engines Ltd",
    email: "ada@x.example",
    phone: "+15550100",
    tags: ["vip", "math"],
    ...fields,
  },
  matchingField: null,
});
const note = (id: string, body: string, dateAdded: string | null = null) => ({
  id,
  body,
  dateAdded,
  userId: null,
  contactId: "k1",
  title: null,
  color: null,
  pinned: null,
});

function bridgeWith(handlers: Record<string, Handler> = {}) {
  return installFakeBridge({
    get_contact: () => contact(),
    get_notes: () => ({ notes: [note("n1", "First call went well", "2026-01-05T10:00:00Z")] }),
    get_tasks: () => ({
      tasks: [
        { id: "t1", title: "Send invoice", completed: true, dueDate: "2026-02-01T00:00:00Z" },
        { id: "t2", title: "Follow up", completed: false, dueDate: null },
      ],
    }),
    get_appointments: () => ({ appointments: [], events: null }),
    ...handlers,
  });
}

describe("contact model", () => {
  it.each([
    [{ name: "Ada L", firstName: "X", lastName: "Y" }, "Ada L"],
    [{ name: "", firstName: "Ada", lastName: "Lovelace" }, "Ada Lovelace"],
    [{ name: null, firstName: null, lastName: "Lovelace" }, "Lovelace"],
    [{ name: null, firstName: "", lastName: null }, "Unknown contact"],
  ])("%o is called %s", (fields, name) => {
    expect(contactName(fields)).toBe(name);
  });

  it("takes the first two characters of the name as initials", () => {
    expect(contactInitials("ada lovelace")).toBe("AD");
    expect(contactInitials("Q")).toBe("Q");
  });

  it.each([
    [{ appointments: [{ id: "a" }], events: [{ id: "e" }] }, ["a"]],
    [{ appointments: null, events: [{ id: "e" }] }, ["e"]],
    [{ appointments: [], events: [{ id: "e" }] }, []],
    [{ appointments: null, events: null }, []],
  ])("lists %o as %o", (answer, ids) => {
    expect(appointmentsOf(answer as never).map((a) => a.id)).toEqual(ids);
  });
});

describe("ContactPanel", () => {
  it("loads the four at once and shows the contact, its tasks and notes, without appointments", async () => {
    const bridge = bridgeWith();
    render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    expect(bridge.calls.map((c) => [c.cmd, c.args])).toEqual(
      ["get_contact", "get_notes", "get_tasks", "get_appointments"].map((cmd) => [cmd, { locationId: "L1", contactId: "k1" }]),
    );
    await flush();
    expect(screen.getByText("Ada Lovelace")).toBeInTheDocument();
    expect(screen.getByText("AD")).toBeInTheDocument();
    expect(screen.getByText("Engines Ltd")).toBeInTheDocument();
    expect(screen.getByText("ada@x.example")).toBeInTheDocument();
    expect(within(screen.getByRole("list", { name: "Tags" })).getAllByRole("listitem").map((t) => t.textContent)).toEqual([
      "vip",
      "math",
    ]);
    expect(screen.getByRole("heading", { name: "Tasks" })).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Appointments" })).toBeNull();
    expect(screen.getByRole("heading", { name: "Notes" })).toBeInTheDocument();
    expect(screen.getByText("Send invoice")).toHaveClass("line-through");
    expect(screen.getByText("Follow up")).not.toHaveClass("line-through");
    expect(screen.getAllByText(/^Due /)).toHaveLength(1);
    expect(screen.getByText("First call went well")).toBeInTheDocument();
  });

  // The CRM documents both the contact and its id as optional.
  it.each([
    ["no contact", { contact: null, matchingField: null }, null],
    ["an empty answer", {}, null],
    ["a contact without an id", { contact: { name: "Grace Hopper", email: "grace@x.example" } }, "Grace Hopper"],
    ["a contact whose id is null", contact({ id: null, name: "Grace Hopper" }), "Grace Hopper"],
  ])("finishes loading over %s, with the notes and tasks as they came", async (_, answer, name) => {
    bridgeWith({ get_contact: () => answer });
    render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    await flush();
    expect(screen.queryByText("Loading…")).toBeNull();
    if (name) {
      expect(screen.getByText(name)).toBeInTheDocument();
      expect(screen.queryByText("Contact not found.")).toBeNull();
    } else {
      expect(screen.getByText("Contact not found.")).toBeInTheDocument();
    }
    expect(screen.getByText("Send invoice")).toBeInTheDocument();
    expect(screen.getByText("First call went well")).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "New note" })).toBeInTheDocument();
  });

  it("lists the events when the appointments list is null", async () => {
    bridgeWith({
      get_appointments: () => ({
        appointments: null,
        events: [
          { id: "e1", title: "Demo", startTime: "2026-03-01T09:30:00Z" },
          { id: "e2", title: null, startTime: null },
        ],
      }),
    });
    render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    expect(await screen.findByRole("heading", { name: "Appointments" })).toBeInTheDocument();
    expect(screen.getByText("Demo")).toBeInTheDocument();
    expect(screen.getByText("Appointment")).toBeInTheDocument();
    expect(screen.getByText(new Date("2026-03-01T09:30:00Z").toLocaleString())).toBeInTheDocument();
  });

  it("shows the error of the first load to fail, and nothing of the contact", async () => {
    const tasks = deferred();
    const notes = deferred();
    bridgeWith({ get_tasks: () => tasks.promise, get_notes: () => notes.promise });
    render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    await act(async () => notes.reject("Resource not found."));
    await act(async () => tasks.reject("Network error: reset"));
    expect(screen.getByText("Resource not found.")).toBeInTheDocument();
    expect(screen.queryByText("Network error: reset")).toBeNull();
    expect(screen.queryByText("Ada Lovelace")).toBeNull();
    expect(screen.queryByText("Loading…")).toBeNull();
  });

  it("drops the answers for a contact no longer shown", async () => {
    const old = deferred();
    bridgeWith({
      get_contact: (args) => (args?.contactId === "k1" ? old.promise : contact({ id: "k2", name: "Bob Byte" })),
    });
    const { rerender } = render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    rerender(<ContactPanel locationId="L1" contactId="k2" onClose={() => {}} />);
    await flush();
    await act(async () => old.resolve(contact()));
    expect(screen.getByText("Bob Byte")).toBeInTheDocument();
    expect(screen.queryByText("Ada Lovelace")).toBeNull();
  });

  it("saves a note as typed, lists it first and empties the box; a blank note stays unsendable", async () => {
    const bridge = bridgeWith({ create_note: (args) => ({ note: note("n2", (args?.request as { body: string }).body) }) });
    render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    const box = await screen.findByPlaceholderText("Add a note…");
    const save = screen.getByRole("button", { name: "Save note" });
    const user = userEvent.setup();
    await user.type(box, "   ");
    expect(save).toBeDisabled();
    await user.type(box, "Prefers mornings ");
    await user.click(save);
    expect(bridge.callsOf("create_note")[0].args).toEqual({
      locationId: "L1",
      contactId: "k1",
      request: { body: "   Prefers mornings " },
    });
    const bodies = screen.getAllByText(/Prefers mornings|First call/).map((e) => e.textContent?.trim());
    expect(bodies).toEqual(["Prefers mornings", "First call went well"]);
    expect(box).toHaveValue("");
  });

  it("lists the notes anew when the CRM saves a note without handing it back", async () => {
    let saved = false;
    const bridge = bridgeWith({
      create_note: () => {
        saved = true;
        return { note: null };
      },
      get_notes: () => ({ notes: saved ? [note("n2", "Saved without an answer"), note("n1", "First call")] : [] }),
    });
    render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    const box = await screen.findByPlaceholderText("Add a note…");
    await userEvent.type(box, "Saved without an answer");
    await userEvent.click(screen.getByRole("button", { name: "Save note" }));
    await flush();
    expect(bridge.callsOf("create_note")).toHaveLength(1);
    expect(bridge.callsOf("get_notes")).toHaveLength(2);
    const bodies = screen.getAllByText(/Saved without|First call/).map((e) => e.textContent?.trim());
    expect(bodies).toEqual(["Saved without an answer", "First call"]);
    expect(box).toHaveValue("");
    expect(screen.getByText("Ada Lovelace")).toBeInTheDocument();
  });

  it("shows a task without a title by its due date", async () => {
    bridgeWith({ get_tasks: () => ({ tasks: [{ id: "t1", title: null, completed: null, dueDate: "2026-02-01T00:00:00Z" }] }) });
    render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    expect(await screen.findByText("Tasks")).toBeInTheDocument();
    expect(screen.getByText(/^Due /)).toBeInTheDocument();
  });

  it("keeps the note text and shows the error above the contact when saving fails", async () => {
    bridgeWith({ create_note: () => Promise.reject("Unprocessable entity.") });
    render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    const box = await screen.findByPlaceholderText("Add a note…");
    await userEvent.type(box, "x");
    await userEvent.click(screen.getByRole("button", { name: "Save note" }));
    expect(await screen.findByText("Unprocessable entity.")).toBeInTheDocument();
    expect(screen.getByText("Ada Lovelace")).toBeInTheDocument();
    expect(box).toHaveValue("x");
  });

  it("does not list a note under the next contact when its answer comes late", async () => {
    const saved = deferred();
    bridgeWith({
      create_note: () => saved.promise,
      get_notes: (args) => ({ notes: args?.contactId === "k2" ? [note("n9", "Bob's note")] : [] }),
    });
    const { rerender } = render(<ContactPanel locationId="L1" contactId="k1" onClose={() => {}} />);
    await userEvent.type(await screen.findByPlaceholderText("Add a note…"), "For Ada");
    await userEvent.click(screen.getByRole("button", { name: "Save note" }));
    rerender(<ContactPanel locationId="L1" contactId="k2" onClose={() => {}} />);
    await flush();
    await act(async () => saved.resolve({ note: note("n8", "For Ada") }));
    expect(screen.getByText("Bob's note")).toBeInTheDocument();
    expect(screen.queryByText("For Ada", { selector: "p" })).toBeNull();
  });

  it("closes through its close button", async () => {
    bridgeWith();
    const onClose = vi.fn();
    render(<ContactPanel locationId="L1" contactId="k1" onClose={onClose} />);
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalled();
  });
});
