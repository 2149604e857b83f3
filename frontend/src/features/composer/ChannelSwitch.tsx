import type { LucideIcon } from "lucide-react";
import { cn } from "@/lib/cn";

export interface ChannelOption<T extends string> {
  value: T;
  label: string;
  icon?: LucideIcon;
}

export interface ChannelSwitchProps<T extends string> {
  options: ChannelOption<T>[];
  value: T;
  onChange: (value: T) => void;
  /** Padding of each button; the two screens that use it differ. */
  buttonClassName?: string;
}

export function ChannelSwitch<T extends string>({ options, value, onChange, buttonClassName }: ChannelSwitchProps<T>) {
  return (
    <div role="group" aria-label="Channel" className="flex w-fit max-w-full flex-wrap gap-1 rounded-md border p-0.5">
      {options.map(({ value: option, label, icon: Icon }) => {
        const current = option === value;
        return (
          <button
            key={option}
            type="button"
            aria-pressed={current}
            onClick={() => {
              if (!current) onChange(option);
            }}
            className={cn(
              "flex items-center gap-1.5 rounded-sm px-2 py-1 text-xs font-medium whitespace-nowrap outline-none transition-colors focus-visible:ring-[3px] focus-visible:ring-ring",
              current ? "bg-primary text-primary-foreground" : "text-muted-foreground hover:bg-accent",
              buttonClassName,
            )}
          >
            {Icon && <Icon className="size-3.5" aria-hidden />}
            {label}
          </button>
        );
      })}
    </div>
  );
}
