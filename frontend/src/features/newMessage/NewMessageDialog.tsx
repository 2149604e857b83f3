import { XIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import { DialogTitle } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { ScrollArea } from "@/components/ui/scroll-area";
import { Separator } from "@/components/ui/separator";
import { searchContacts, sendMessage } from "@/lib/commands";
import { errorText } from "@/lib/friendlyError";
import type { GhlContact, Location } from "@/lib/types";
import { ChannelSwitch } from "@/features/composer/ChannelSwitch";
import { EmailFields } from "@/features/composer/EmailFields";
import { smsCounterText } from "@/features/composer/messageFormat";
import { PhoneNumberPicker } from "@/features/composer/PhoneNumberPicker";
import { buildSendRequest } from "@/features/composer/sendRequest";
import { useFromEmail, usePhoneNumbers } from "@/features/composer/senderHooks";
import { contactInitials } from "@/features/panels/contactModel";
import { recipientName, resultName } from "./contactNames";
import { LocationMenu } from "./LocationMenu";

export interface NewMessageDialogProps {
  locations: Location[];
  initialLocationId: string;
  /** With the new conversation's id, when the answer names one. */
  onSent: (conversationId: string) => void;
  onClose: () => void;
}

type Channel = "SMS" | "Email";

const SEARCH_PAGE_LIMIT = 20;

const CHANNEL_OPTIONS = [
  { value: "SMS" as const, label: "SMS" },
  { value: "Email" as const, label: "Email" },
];

export function NewMessageDialog({ locations, initialLocationId, onSent, onClose }: NewMessageDialogProps) {
  const [location, setLocation] = useState(() => initialLocationId || locations[0]?.locationId || "");
  const [searchText, setSearchText] = useState("");
  const [results, setResults] = useState<GhlContact[]>([]);
  const [searching, setSearching] = useState(false);
  const [picked, setPicked] = useState<GhlContact | null>(null);
  const [channel, setChannel] = useState<Channel>("SMS");
  const [subject, setSubject] = useState("");
  const [text, setText] = useState("");
  const [ccShown, setCcShown] = useState(false);
  const [cc, setCc] = useState("");
  const [bcc, setBcc] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [fromEmail, setFromEmail] = useFromEmail();
  const { phoneNumbers, fromNumber, setFromNumber } = usePhoneNumbers(location);

  // Each search gets a number; only the newest one's answer is applied.
  const newestSearch = useRef(0);
  const sendingNow = useRef(false);
  const searchInput = useRef<HTMLInputElement>(null);

  useEffect(
    () => () => {
      newestSearch.current += 1;
    },
    [],
  );

  useEffect(() => {
    if (picked === null) searchInput.current?.focus();
  }, [picked]);

  function search(query: string, locationId: string) {
    const run = ++newestSearch.current;
    if (query.trim() === "" || !locationId) {
      setResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    searchContacts(locationId, { locationId, query, pageLimit: SEARCH_PAGE_LIMIT }).then(
      (answer) => {
        if (run !== newestSearch.current) return;
        setResults(Array.isArray(answer?.contacts) ? answer.contacts : []);
        setSearching(false);
      },
      (e) => {
        if (run !== newestSearch.current) return;
        setError(errorText(e));
        setSearching(false);
      },
    );
  }

  const changeSearch = (query: string) => {
    setSearchText(query);
    search(query, location);
  };

  const changeLocation = (locationId: string) => {
    setLocation(locationId);
    setPicked(null);
    search(searchText, locationId);
  };

  const pick = (contact: GhlContact) => {
    setPicked(contact);
    setChannel(contact.phone ? "SMS" : contact.email ? "Email" : "SMS");
    setSubject("");
    setText("");
    setCc("");
    setBcc("");
    setCcShown(false);
  };

  async function send() {
    if (!picked || text.trim() === "" || sendingNow.current) return;
    sendingNow.current = true;
    setSending(true);
    setError(null);
    try {
      const answer = await sendMessage(
        location,
        buildSendRequest({
          channel,
          text,
          contactId: picked.id,
          subject,
          emailTo: picked.email,
          fromEmail,
          ccShown,
          ccText: cc,
          bccText: bcc,
          fromNumber,
          toNumber: picked.phone,
        }),
      );
      const conversationId = answer?.message?.conversationId;
      if (conversationId) onSent(conversationId);
      else onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      sendingNow.current = false;
      setSending(false);
    }
  }

  const errorLine = error && (
    <p role="alert" className="text-sm text-destructive">
      {error}
    </p>
  );

  return (
    <div className="flex h-[560px] max-h-[70vh] flex-col">
      <div className="flex items-center justify-between p-3">
        <DialogTitle className="text-sm leading-normal">New message</DialogTitle>
        <Button variant="ghost" size="icon" className="size-7" aria-label="Close new message" title="Close" onClick={onClose}>
          <XIcon aria-hidden />
        </Button>
      </div>
      <Separator />

      {picked === null && (
        <>
          {locations.length > 1 && (
            <div className="px-3 pt-3">
              <LocationMenu locations={locations} locationId={location} onChange={changeLocation} />
            </div>
          )}
          <div className="p-3">
            <Input
              ref={searchInput}
              aria-label="Search contacts"
              placeholder="Search contacts…"
              value={searchText}
              onChange={(e) => changeSearch(e.target.value)}
            />
          </div>
          <ScrollArea className="min-h-0 flex-1">
            {error && (
              <p role="alert" className="px-3 text-sm text-destructive">
                {error}
              </p>
            )}
            {searching && <p className="px-3 text-sm text-muted-foreground">Searching…</p>}
            {results.map((contact) => {
              const name = resultName(contact);
              return (
                <button
                  key={contact.id}
                  type="button"
                  className="flex w-full items-center gap-3 border-b p-3 text-left hover:bg-accent"
                  onClick={() => pick(contact)}
                >
                  <span
                    className="flex size-8 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-medium"
                    aria-hidden
                  >
                    {contactInitials(name)}
                  </span>
                  <span className="flex min-w-0 flex-col">
                    <span className="truncate text-sm font-medium">{name}</span>
                    <span className="truncate text-xs text-muted-foreground">{contact.email || contact.phone}</span>
                  </span>
                </button>
              );
            })}
          </ScrollArea>
        </>
      )}

      {picked !== null && (picked.phone || picked.email) && (
        <div className="flex min-h-0 flex-1 flex-col justify-between gap-3 overflow-y-auto p-3">
          <div className="flex flex-col gap-3">
            <p className="text-sm text-muted-foreground">To: {recipientName(picked)}</p>
            {picked.phone && picked.email && (
              <ChannelSwitch
                options={CHANNEL_OPTIONS}
                value={channel}
                onChange={setChannel}
                buttonClassName="px-3"
              />
            )}
            {channel === "Email" && (
              <EmailFields
                fromEmail={fromEmail}
                onFromEmailChange={setFromEmail}
                to={picked.email ?? ""}
                ccShown={ccShown}
                onToggleCc={() => setCcShown((shown) => !shown)}
                cc={cc}
                onCcChange={setCc}
                bcc={bcc}
                onBccChange={setBcc}
                subject={subject}
                onSubjectChange={setSubject}
              />
            )}
            {channel === "SMS" && (
              <PhoneNumberPicker phoneNumbers={phoneNumbers} value={fromNumber} onChange={setFromNumber} />
            )}
            <textarea
              aria-label="Message"
              className="min-h-32 resize-none rounded-md border border-input bg-transparent p-3 text-sm outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring dark:bg-input/30"
              placeholder="Write a message…"
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
            {channel === "SMS" && <p className="text-xs text-muted-foreground">{smsCounterText(text)}</p>}
            {errorLine}
          </div>
          <div className="flex items-center justify-between">
            <Button variant="ghost" onClick={() => setPicked(null)}>
              Back
            </Button>
            <Button disabled={sending || text.trim() === ""} onClick={() => void send()}>
              Send
            </Button>
          </div>
        </div>
      )}

      {picked !== null && !picked.phone && !picked.email && (
        <div className="flex flex-col items-center gap-2 p-6 text-center">
          <p className="text-sm font-medium">No Phone or Email on File</p>
          <p className="text-xs text-muted-foreground">
            This contact can't be messaged until GoHighLevel has a phone number or email address for them.
          </p>
          <Button variant="ghost" size="sm" onClick={() => setPicked(null)}>
            Back
          </Button>
        </div>
      )}
    </div>
  );
}
