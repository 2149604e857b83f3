import {
  Building2Icon,
  CameraIcon,
  FileTextIcon,
  InfoIcon,
  LockIcon,
  MailIcon,
  MessageCircleIcon,
  MessageSquareIcon,
  MessagesSquareIcon,
  MusicIcon,
  PhoneIcon,
  PhoneIncomingIcon,
  StarIcon,
  VoicemailIcon,
  type LucideIcon,
} from "lucide-react";
import { cn } from "@/lib/cn";

export interface ChannelBadge {
  label: string;
  icon: LucideIcon;
  /** Text colour classes for both themes. */
  colour: string;
}

const GREEN = "text-green-600 dark:text-green-400";
const BLUE = "text-blue-600 dark:text-blue-400";

// Tried in order: a type that contains "voicemail" is a voicemail although it
// also contains "email", and anything containing "call" is a call.
const BADGES: readonly (ChannelBadge & { pattern: RegExp })[] = [
  { pattern: /call/i, label: "Call", icon: PhoneIcon, colour: GREEN },
  { pattern: /voicemail/i, label: "Voicemail", icon: VoicemailIcon, colour: GREEN },
  { pattern: /rcs/i, label: "RCS", icon: PhoneIncomingIcon, colour: BLUE },
  { pattern: /sms/i, label: "SMS", icon: MessageSquareIcon, colour: BLUE },
  { pattern: /email/i, label: "Email", icon: MailIcon, colour: "text-orange-600 dark:text-orange-400" },
  { pattern: /webchat|live_?chat/i, label: "Chat", icon: MessagesSquareIcon, colour: "text-purple-600 dark:text-purple-400" },
  { pattern: /whatsapp/i, label: "WhatsApp", icon: MessageCircleIcon, colour: GREEN },
  { pattern: /facebook/i, label: "Facebook", icon: MessageCircleIcon, colour: "text-indigo-600 dark:text-indigo-400" },
  { pattern: /instagram/i, label: "Instagram", icon: CameraIcon, colour: "text-pink-600 dark:text-pink-400" },
  { pattern: /tiktok/i, label: "TikTok", icon: MusicIcon, colour: "text-foreground" },
  { pattern: /gmb/i, label: "Google Business", icon: Building2Icon, colour: "text-red-600 dark:text-red-400" },
  { pattern: /review/i, label: "Review", icon: StarIcon, colour: "text-yellow-600 dark:text-yellow-400" },
  { pattern: /form/i, label: "Form", icon: FileTextIcon, colour: "text-teal-600 dark:text-teal-400" },
  { pattern: /internal/i, label: "Internal Note", icon: LockIcon, colour: "text-muted-foreground" },
  { pattern: /activity/i, label: "Activity", icon: InfoIcon, colour: "text-muted-foreground" },
];

/** The badge for a raw CRM conversation or message type, or null when none fits. */
export function channelBadge(rawType: string | null | undefined): ChannelBadge | null {
  if (!rawType) return null;
  const row = BADGES.find((b) => b.pattern.test(rawType));
  return row ? { label: row.label, icon: row.icon, colour: row.colour } : null;
}

export function ChannelBadgeLabel({ type, className }: { type: string | null | undefined; className?: string }) {
  const badge = channelBadge(type);
  if (!badge) return null;
  const Icon = badge.icon;
  return (
    <span className={cn("inline-flex items-center gap-1 text-[10px] font-medium", badge.colour, className)}>
      <Icon className="size-3" aria-hidden />
      {badge.label}
    </span>
  );
}
