import { InboxIcon, LockIcon, RefreshCwIcon, ZapIcon, type LucideIcon } from "lucide-react";

export interface ProductBenefit {
  icon: LucideIcon;
  title: string;
  detail: string;
}

// Listed on the landing page and again on the About tab.
export const productBenefits: readonly ProductBenefit[] = [
  {
    icon: InboxIcon,
    title: "One inbox, every location",
    detail: "All your GHL sub-accounts, merged into a single feed.",
  },
  {
    icon: ZapIcon,
    title: "Built for speed",
    detail: "No browser tab, no page reloads — just a native app.",
  },
  {
    icon: RefreshCwIcon,
    title: "Always in sync",
    detail: "New messages appear automatically, across every location.",
  },
  {
    icon: LockIcon,
    title: "Your data stays yours",
    detail:
      "Connects straight to your GHL account. We store nothing but a session token — no client data on our servers.",
  },
];

export function ProductBenefitRow({ benefit }: { benefit: ProductBenefit }) {
  const Icon = benefit.icon;
  return (
    <div className="flex items-start gap-3">
      <Icon className="mt-0.5 size-5 shrink-0 text-primary" aria-hidden />
      <div className="flex flex-col gap-0.5">
        <span className="text-sm font-medium">{benefit.title}</span>
        <span className="text-sm text-muted-foreground">{benefit.detail}</span>
      </div>
    </div>
  );
}
