import { XIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import { ScrollArea } from "@/components/ui/scroll-area";
import { Separator } from "@/components/ui/separator";
import { localDate, localDateTime } from "@/features/thread/messageModel";
import { cn } from "@/lib/cn";
import { createNote, getAppointments, getContact, getNotes, getTasks } from "@/lib/commands";
import { errorText } from "@/lib/friendlyError";
import type { GhlContact, GhlContactAppointment, GhlContactNote, GhlContactTask } from "@/lib/types";
import { appointmentsOf, contactInitials, contactName } from "./contactModel";
import { PanelSection } from "./PanelSection";
import { useFocusOnOpen } from "./useFocusOnOpen";

/** Shown in place of the contact when the CRM answers without one. */
export const CONTACT_NOT_FOUND = "Contact not found.";

export interface ContactPanelProps {
  locationId: string;
  contactId: string;
  onClose: () => void;
}

export function ContactPanel({ locationId, contactId, onClose }: ContactPanelProps) {
  const [contact, setContact] = useState<GhlContact | null>(null);
  // Set once the four answers are in, with or without a contact among them.
  const [loaded, setLoaded] = useState(false);
  const [notes, setNotes] = useState<GhlContactNote[]>([]);
  const [tasks, setTasks] = useState<GhlContactTask[]>([]);
  const [appointments, setAppointments] = useState<GhlContactAppointment[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [noteText, setNoteText] = useState("");
  const [saving, setSaving] = useState(false);

  // A note saved for one contact is not listed under the next one.
  const shownContact = useRef(`${locationId}\n${contactId}`);
  useEffect(() => {
    shownContact.current = `${locationId}\n${contactId}`;
  }, [locationId, contactId]);

  useEffect(() => {
    setContact(null);
    setLoaded(false);
    setError(null);
    let stale = false;
    Promise.all([
      getContact(locationId, contactId),
      getNotes(locationId, contactId),
      getTasks(locationId, contactId),
      getAppointments(locationId, contactId),
    ]).then(
      ([c, n, t, a]) => {
        if (stale) return;
        setContact(c?.contact ?? null);
        setLoaded(true);
        setNotes(n?.notes ?? []);
        setTasks(t?.tasks ?? []);
        setAppointments(appointmentsOf(a));
      },
      // Promise.all rejects with the first of the four to fail.
      (e: unknown) => {
        if (!stale) setError(errorText(e));
      },
    );
    return () => {
      stale = true;
    };
  }, [locationId, contactId]);

  const saveNote = () => {
    if (noteText.trim() === "" || saving) return;
    const asked = shownContact.current;
    setSaving(true);
    createNote(locationId, contactId, { body: noteText })
      .then(
        (answer) => {
          if (shownContact.current !== asked) return;
          setNoteText("");
          const saved = answer?.note;
          if (saved) {
            setNotes((list) => [saved, ...list]);
            return;
          }
          // The CRM made the note without handing it back: list the notes anew.
          getNotes(locationId, contactId).then(
            (n) => {
              if (shownContact.current === asked) setNotes(n?.notes ?? []);
            },
            (e: unknown) => {
              if (shownContact.current === asked) setError(errorText(e));
            },
          );
        },
        (e: unknown) => {
          if (shownContact.current === asked) setError(errorText(e));
        },
      )
      .finally(() => setSaving(false));
  };

  const panel = useFocusOnOpen<HTMLElement>();

  return (
    <aside
      ref={panel}
      tabIndex={-1}
      aria-label="Contact"
      className="flex h-full w-side-panel shrink-0 flex-col border-l outline-none focus-visible:ring-[3px] focus-visible:ring-ring focus-visible:ring-inset"
    >
      <div className="flex items-center justify-between p-3">
        <h2 className="text-sm font-semibold">Contact</h2>
        <Button variant="ghost" size="icon" className="size-7" aria-label="Close" title="Close" onClick={onClose}>
          <XIcon className="size-4" aria-hidden />
        </Button>
      </div>
      <Separator />
      <ScrollArea className="min-h-0 flex-1">
        <div className="flex flex-col gap-4 p-4">
          {error && <p className="text-sm text-destructive">{error}</p>}
          {!loaded && !error && <p className="text-sm text-muted-foreground">Loading…</p>}
          {loaded && (
            <>
              {contact ? (
                <ContactBlock contact={contact} />
              ) : (
                <p className="text-sm text-muted-foreground">{CONTACT_NOT_FOUND}</p>
              )}
              {tasks.length > 0 && (
                <PanelSection title="Tasks">
                  {tasks.map((task) => (
                    <div key={task.id}>
                      <p className={cn("text-sm", task.completed === true && "text-muted-foreground line-through")}>
                        {task.title}
                      </p>
                      {task.dueDate && <p className="text-xs text-muted-foreground">Due {localDate(task.dueDate)}</p>}
                    </div>
                  ))}
                </PanelSection>
              )}
              {appointments.length > 0 && (
                <PanelSection title="Appointments">
                  {appointments.map((a) => (
                    <div key={a.id}>
                      <p className="text-sm">{a.title || "Appointment"}</p>
                      {a.startTime && <p className="text-xs text-muted-foreground">{localDateTime(a.startTime)}</p>}
                    </div>
                  ))}
                </PanelSection>
              )}
              <PanelSection title="Notes">
                <textarea
                  aria-label="New note"
                  placeholder="Add a note…"
                  value={noteText}
                  onChange={(e) => setNoteText(e.target.value)}
                  className="min-h-16 w-full resize-none rounded-md border border-input bg-transparent p-2 text-sm outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring dark:bg-input/30"
                />
                <Button size="sm" className="self-start" disabled={saving || noteText.trim() === ""} onClick={saveNote}>
                  Save note
                </Button>
                {notes.map((note) => (
                  <div key={note.id} className="rounded-md bg-muted p-2 text-sm">
                    <p className="whitespace-pre-wrap wrap-anywhere">{note.body}</p>
                    {note.dateAdded && (
                      <p className="mt-1 text-[10px] text-muted-foreground">{localDateTime(note.dateAdded)}</p>
                    )}
                  </div>
                ))}
              </PanelSection>
            </>
          )}
        </div>
      </ScrollArea>
    </aside>
  );
}

/** Who the contact is: initials, name, company, how to reach them, tags. */
function ContactBlock({ contact }: { contact: GhlContact }) {
  const name = contactName(contact);
  const tags = contact.tags ?? [];
  return (
    <>
      <div className="flex flex-col items-center gap-1 text-center wrap-anywhere">
        <div
          className="flex size-16 items-center justify-center rounded-full bg-muted text-lg font-medium"
          aria-hidden
        >
          {contactInitials(name)}
        </div>
        <p className="font-semibold">{name}</p>
        {contact.companyName && <p className="text-xs text-muted-foreground">{contact.companyName}</p>}
      </div>
      {(contact.email || contact.phone) && (
        <div className="flex flex-col gap-1 text-sm">
          {contact.email && <p className="break-all">{contact.email}</p>}
          {contact.phone && <p>{contact.phone}</p>}
        </div>
      )}
      {tags.length > 0 && (
        <ul aria-label="Tags" className="flex flex-wrap gap-1">
          {tags.map((tag) => (
            <li
              key={tag}
              className="max-w-full rounded-full bg-secondary px-2 py-0.5 text-xs font-medium wrap-anywhere text-secondary-foreground"
            >
              {tag}
            </li>
          ))}
        </ul>
      )}
    </>
  );
}
