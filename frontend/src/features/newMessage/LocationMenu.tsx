import { ChevronDownIcon } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import type { Location } from "@/lib/types";

export interface LocationMenuProps {
  locations: Location[];
  locationId: string;
  onChange: (locationId: string) => void;
}

/** Where the new message goes out from; a plain list, no check marks. */
export function LocationMenu({ locations, locationId, onChange }: LocationMenuProps) {
  const label = locations.find((l) => l.locationId === locationId)?.locationName || "Choose a location";
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" size="sm" className="w-full justify-between" aria-label={`Location: ${label}`}>
          <span className="truncate">{label}</span>
          <ChevronDownIcon className="size-3.5 opacity-60" aria-hidden />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="w-56">
        {locations.map((l) => (
          <DropdownMenuItem key={l.locationId} onSelect={() => onChange(l.locationId)}>
            {l.locationName}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
