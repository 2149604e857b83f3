import { InboxIcon, MailIcon, SettingsIcon, SquarePenIcon, StarIcon, type LucideIcon } from "lucide-react";
import logoUrl from "@/assets/logo.png";
import { Button } from "@/components/ui/button";
import { Separator } from "@/components/ui/separator";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { cn } from "@/lib/cn";
import type { DezarFilter } from "./inboxState";

const FILTERS: readonly { filter: DezarFilter; title: string; icon: LucideIcon }[] = [
  { filter: "all", title: "All", icon: InboxIcon },
  { filter: "unread", title: "Unread", icon: MailIcon },
  { filter: "starred", title: "Starred", icon: StarIcon },
];

export interface SidebarProps {
  collapsed: boolean;
  filter: DezarFilter;
  onFilterChange: (filter: DezarFilter) => void;
  /** Gets the control that was used, to give it the focus back later. */
  onCompose: (opener: HTMLElement) => void;
  onOpenSettings: (opener: HTMLElement) => void;
}

export function Sidebar({ collapsed, filter, onFilterChange, onCompose, onOpenSettings }: SidebarProps) {
  return (
    <nav aria-label="Sidebar" className="flex h-full flex-col overflow-hidden">
      <div className={cn("flex h-[52px] shrink-0 items-center px-4", collapsed ? "justify-center" : "gap-2")}>
        <img src={logoUrl} alt="" className="size-5 max-w-none shrink-0" />
        {!collapsed && <span className="truncate text-base font-semibold">Kestrovane Zidad</span>}
      </div>
      <Separator />

      <div className={cn("gap-1 px-2 py-2", collapsed ? "flex flex-col items-center" : "grid")}>
        {FILTERS.map(({ filter: value, title, icon: Icon }) => {
          const current = value === filter;
          const look = current
            ? "bg-primary text-primary-foreground hover:bg-primary"
            : "text-muted-foreground hover:bg-accent hover:text-accent-foreground";
          if (collapsed) {
            return (
              <Tooltip key={value}>
                <TooltipTrigger asChild>
                  <Button
                    variant="ghost"
                    size="icon"
                    className={look}
                    aria-pressed={current}
                    onClick={() => onFilterChange(value)}
                  >
                    <Icon aria-hidden />
                    <span className="sr-only">{title}</span>
                  </Button>
                </TooltipTrigger>
                <TooltipContent side="right">{title}</TooltipContent>
              </Tooltip>
            );
          }
          return (
            <button
              key={value}
              type="button"
              aria-pressed={current}
              onClick={() => onFilterChange(value)}
              className={cn(
                "flex w-full items-center gap-2 rounded-lg px-3 py-2 text-sm font-medium outline-none transition-colors focus-visible:ring-[3px] focus-visible:ring-ring",
                look,
              )}
            >
              <Icon className="size-4 shrink-0" aria-hidden />
              <span className="truncate">{title}</span>
            </button>
          );
        })}
      </div>

      {/* Wraps in the narrow collapsed panel so both actions stay reachable. */}
      <div className="mt-auto flex flex-wrap items-center justify-center gap-1 p-2">
        <SidebarAction label="New Message" icon={SquarePenIcon} collapsed={collapsed} onClick={onCompose} />
        <SidebarAction label="Settings" icon={SettingsIcon} collapsed={collapsed} onClick={onOpenSettings} />
      </div>
    </nav>
  );
}

function SidebarAction({
  label,
  icon: Icon,
  collapsed,
  onClick,
}: {
  label: string;
  icon: LucideIcon;
  collapsed: boolean;
  onClick: (opener: HTMLElement) => void;
}) {
  const button = (
    <Button
      variant="ghost"
      size="icon"
      aria-label={label}
      className="text-muted-foreground hover:bg-accent"
      onClick={(event) => onClick(event.currentTarget)}
    >
      <Icon aria-hidden />
    </Button>
  );
  if (!collapsed) return button;
  return (
    <Tooltip>
      <TooltipTrigger asChild>{button}</TooltipTrigger>
      <TooltipContent side="right">{label}</TooltipContent>
    </Tooltip>
  );
}
