import { EyeIcon, MailIcon, MessageSquareIcon, PaperclipIcon, SendIcon, SparklesIcon } from "lucide-react";
import { useEffectEvent, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button } from "@/components/ui/button";
import { useAiAvailability } from "@/lib/aiAvailability";
import { readFileAsAttachment } from "@/lib/attachments";
import { aiGenerateDraft, createNote, sendMessage, uploadFileAttachments } from "@/lib/commands";
import { cn } from "@/lib/cn";
import { errorText, friendlyError } from "@/lib/friendlyError";
import type { GhlMessage } from "@/lib/types";
import { ChannelSwitch, type ChannelOption } from "./ChannelSwitch";
import { draftStore } from "./draftStore";
import { EmailFields } from "./EmailFields";
import { FileChips } from "./FileChips";
import { smsCounterText } from "./messageFormat";
import { PhoneNumberPicker } from "./PhoneNumberPicker";
import {
  buildSendRequest,
  chatHistory,
  defaultChannel,
  newestEmailMessageId,
  offeredChannels,
  type ComposerChannel,
} from "./sendRequest";
import { useFromEmail, usePhoneNumbers } from "./senderHooks";

export interface ComposerProps {
  locationId: string;
  conversationId: string;
  contactId: string | null;
  /** The conversation's type as the CRM gives it. */
  channel: string | null;
  hasContactPhone: boolean;
  hasContactEmail: boolean;
  contactEmail: string | null;
  /** The thread's loaded messages, oldest first. */
  messages: GhlMessage[];
  /** After every successful send or note; the thread reloads. */
  onSent: () => void;
}

const CHANNEL_OPTIONS: Record<ComposerChannel, ChannelOption<ComposerChannel>> = {
  SMS: { value: "SMS", label: "SMS", icon: MessageSquareIcon },
  Email: { value: "Email", label: "Email", icon: MailIcon },
  "Internal Note": { value: "Internal Note", label: "Internal Comment", icon: EyeIcon },
};

export function Composer(props: ComposerProps) {
  const { locationId, conversationId, contactId, hasContactPhone, hasContactEmail, contactEmail, messages, onSent } =
    props;
  const offered = offeredChannels(hasContactPhone, hasContactEmail);

  const [channelState, setChannel] = useState<ComposerChannel>(() =>
    defaultChannel(props.channel, hasContactPhone, hasContactEmail),
  );
  const [text, setText] = useState("");
  const [subject, setSubject] = useState("");
  const [ccShown, setCcShown] = useState(false);
  const [cc, setCc] = useState("");
  const [bcc, setBcc] = useState("");
  const [files, setFiles] = useState<File[]>([]);
  const [sending, setSending] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [fromEmail, setFromEmail] = useFromEmail();
  const { phoneNumbers, fromNumber, setFromNumber } = usePhoneNumbers(locationId);
  const { available: aiAvailable } = useAiAvailability();

  // A conversation record that changes under the same id could drop a channel.
  const channel = offered.includes(channelState) ? channelState : offered[0];

  const shownConversation = useRef<string | null>(null);
  const busy = useRef({ sending: false, generating: false });
  const fileInput = useRef<HTMLInputElement>(null);

  // The one moment drafts are written: leaving a conversation for another.
  // It sees the fields as they are drawn at that moment: the text still typed
  // for the conversation left, the record of the one shown.
  const switchConversation = useEffectEvent((shown: string) => {
    if (shownConversation.current === shown) return;
    if (shownConversation.current !== null) {
      draftStore.saveOrRemove(shownConversation.current, { body: text, subject });
    }
    shownConversation.current = shown;
    const draft = draftStore.load(shown);
    setText(draft.body);
    setSubject(draft.subject);
    setChannel(defaultChannel(props.channel, hasContactPhone, hasContactEmail));
    setCcShown(false);
    setCc("");
    setBcc("");
    setFiles([]);
  });
  // Only a change of conversation resets; the record's other fields come with it.
  useLayoutEffect(() => switchConversation(conversationId), [conversationId]);

  const stillOn = (id: string) => shownConversation.current === id;

  const switchChannel = (next: ComposerChannel) => {
    if (next === channel) return;
    setChannel(next);
    setText("");
    setSubject("");
    setCc("");
    setBcc("");
    setCcShown(false);
    setFiles([]);
  };

  const canSend = !sending && (text.trim() !== "" || files.length > 0);

  async function send() {
    if (busy.current.sending || (text.trim() === "" && files.length === 0)) return;
    busy.current.sending = true;
    setSending(true);
    setError(null);
    // Answers that come back after the user moved on must not touch the new conversation.
    const target = conversationId;
    try {
      if (channel === "Internal Note") {
        if (!contactId || text.trim() === "") return;
        await createNote(locationId, contactId, { body: text });
      } else {
        let attachments: string[] | undefined;
        if (files.length > 0 && contactId) {
          const records = await Promise.all(files.map(readFileAsAttachment));
          const uploaded = await uploadFileAttachments(locationId, target, contactId, records);
          attachments = Object.values(uploaded ?? {});
        }
        await sendMessage(
          locationId,
          buildSendRequest({
            channel,
            text,
            conversationId: target,
            contactId,
            subject,
            emailTo: contactEmail,
            fromEmail,
            ccShown,
            ccText: cc,
            bccText: bcc,
            threadId: channel === "Email" ? newestEmailMessageId(messages) : undefined,
            fromNumber,
            attachments,
          }),
        );
      }
      draftStore.remove(target);
      if (stillOn(target)) {
        setText("");
        setSubject("");
        setFiles([]);
        onSent();
      }
    } catch (e) {
      if (stillOn(target)) setError(errorText(e));
    } finally {
      busy.current.sending = false;
      setSending(false);
    }
  }

  async function generateDraft() {
    if (busy.current.generating) return;
    busy.current.generating = true;
    setGenerating(true);
    setError(null);
    const target = conversationId;
    try {
      const draft = await aiGenerateDraft({
        locationId,
        conversationId: target,
        contactId,
        channel,
        messages: chatHistory(messages),
      });
      if (stillOn(target)) setText(typeof draft === "string" ? draft : "");
    } catch (e) {
      if (stillOn(target)) setError(friendlyError(e));
    } finally {
      busy.current.generating = false;
      setGenerating(false);
    }
  }

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void send();
    }
  };

  const isNote = channel === "Internal Note";

  return (
    // A container, so that the footer can fit a thread column narrowed by a side panel.
    <div className={cn("@container flex min-w-0 flex-col gap-2 border-t p-4", isNote && "bg-brand-yellow/10")}>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}

      {offered.length > 1 && (
        <ChannelSwitch
          options={offered.map((c) => CHANNEL_OPTIONS[c])}
          value={channel}
          onChange={switchChannel}
        />
      )}

      {channel === "Email" && (
        <EmailFields
          fromEmail={fromEmail}
          onFromEmailChange={setFromEmail}
          to={contactEmail ?? ""}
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

      {!isNote && <FileChips files={files} onRemove={(i) => setFiles((list) => list.filter((_, j) => j !== i))} />}

      <textarea
        aria-label="Message"
        className="min-h-24 resize-none rounded-md border border-input bg-transparent p-3 text-sm outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring dark:bg-input/30"
        placeholder={isNote ? "@ to tag users — internal comment, visible only to your team." : "Write a reply…"}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />

      {/* Too narrow for one line, Generate draft keeps only its icon and the gaps
          close up; narrower still, Send moves under the tools rather than past
          the column's edge. */}
      <div className="flex flex-wrap items-center justify-between gap-x-2 gap-y-2 @[30rem]:gap-x-3">
        <div className="flex min-w-0 flex-wrap items-center gap-x-2 gap-y-2 @[30rem]:gap-x-3">
          {!isNote && (
            <>
              <Button
                variant="ghost"
                size="sm"
                aria-label="Attach files"
                title="Attach files"
                onClick={() => fileInput.current?.click()}
              >
                <PaperclipIcon aria-hidden />
              </Button>
              <input
                ref={fileInput}
                type="file"
                multiple
                hidden
                data-testid="composer-file-input"
                onChange={(e) => {
                  const picked = Array.from(e.target.files ?? []);
                  if (picked.length > 0) setFiles((list) => [...list, ...picked]);
                  // Let the same file be picked again.
                  e.target.value = "";
                }}
              />
            </>
          )}
          {!isNote && aiAvailable && (
            <Button
              variant="ghost"
              size="sm"
              title={generating ? "Generating…" : "Generate draft"}
              disabled={generating}
              onClick={() => void generateDraft()}
            >
              <SparklesIcon aria-hidden />
              <span className="sr-only @[30rem]:not-sr-only">{generating ? "Generating…" : "Generate draft"}</span>
            </Button>
          )}
          {channel === "SMS" && (
            <span className="text-xs whitespace-nowrap text-muted-foreground">{smsCounterText(text)}</span>
          )}
        </div>
        <Button size="sm" className="ml-auto" disabled={!canSend} onClick={() => void send()}>
          <SendIcon aria-hidden />
          Send
        </Button>
      </div>
    </div>
  );
}
