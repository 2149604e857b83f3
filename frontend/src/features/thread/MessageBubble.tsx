import { ChannelBadgeLabel } from "@/features/conversations/channelBadge";
import { cn } from "@/lib/cn";
import type { GhlMessage } from "@/lib/types";
import { EmailCard } from "./EmailCard";
import { EmailMessageView } from "./EmailMessageView";
import { hasHtmlBody, isEmail, isVoicemail, localDateTime, rawMessageType } from "./messageModel";
import { VoicemailPlayer } from "./VoicemailPlayer";

export interface MessageBubbleProps {
  locationId: string;
  message: GhlMessage;
}

// Every text here is plain text; markup is shown only inside the e-mail frame.
export function MessageBubble({ locationId, message }: MessageBubbleProps) {
  const outbound = message.direction === "outbound";
  const rawType = rawMessageType(message);
  const voicemail = isVoicemail(message);
  const email = isEmail(message);
  return (
    <div className={cn("flex w-full flex-col gap-1", outbound ? "items-end" : "items-start")}>
      {rawType && <ChannelBadgeLabel type={rawType} />}
      <div
        className={cn(
          "max-w-[75%] rounded-2xl px-4 py-2 text-sm whitespace-pre-wrap wrap-anywhere",
          outbound ? "bg-primary text-primary-foreground" : "bg-muted",
        )}
      >
        {email ? (
          <EmailCard message={message} />
        ) : (
          <>
            {message.subject && <p className="mb-1 text-xs font-semibold opacity-80">{message.subject}</p>}
            <p>{message.body || (message.html ? "(HTML content)" : "(no content)")}</p>
          </>
        )}
        {/* In the text's own colour: any transparency takes the small time below the text's contrast. */}
        {message.dateAdded && <p className="mt-1 text-[10px]">{localDateTime(message.dateAdded)}</p>}
      </div>
      {voicemail && <VoicemailPlayer locationId={locationId} messageId={message.id} />}
      {email && (
        <EmailMessageView
          locationId={locationId}
          emailMessageId={message.emailMessageId}
          inlineBody={message.body}
          inlineIsHtml={hasHtmlBody(message)}
        />
      )}
    </div>
  );
}
