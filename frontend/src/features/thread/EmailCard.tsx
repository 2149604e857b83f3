import { MailIcon } from "lucide-react";
import type { GhlMessage } from "@/lib/types";
import { emailPreviewText } from "./messageModel";

export function EmailCard({ message }: { message: GhlMessage }) {
  const preview = emailPreviewText(message);
  return (
    <div className="flex items-start gap-2">
      <MailIcon className="mt-0.5 size-4 shrink-0 text-orange-500" aria-hidden />
      <div className="flex min-w-0 flex-col gap-0.5 wrap-anywhere">
        <span className="text-xs font-semibold">{message.subject || "Email"}</span>
        {preview && <span className="line-clamp-2 text-xs opacity-80">{preview}</span>}
      </div>
    </div>
  );
}
