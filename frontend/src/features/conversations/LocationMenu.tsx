import { Building2Icon } from "lucide-react";
import { Button } from "@/components/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuTrigger,
} from "@/components/ui/dropdown-menu";
import type { Location } from "@/lib/types";
import { locationMenuLabel } from "./searchRun";

// The radio value of "every location"; location ids are never empty.
const ALL = "";

export interface LocationMenuProps {
  allLocations: Location[];
  selectedLocationIds: ReadonlySet<string>;
  onSelectedLocationIdsChange: (ids: ReadonlySet<string>) => void;
}

/** Picks one location or all of them; it never builds a selection of several. */
export function LocationMenu({ allLocations, selectedLocationIds, onSelectedLocationIdsChange }: LocationMenuProps) {
  const checked =
    selectedLocationIds.size === 0 ? ALL : selectedLocationIds.size === 1 ? [...selectedLocationIds][0] : undefined;
  const label = locationMenuLabel(allLocations, selectedLocationIds);
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        {/* A long location name is cut to the header's width; the title holds all of it. */}
        <Button variant="outline" size="sm" className="min-w-0 shrink" title={label}>
          <Building2Icon className="size-3.5" aria-hidden />
          <span className="truncate">{label}</span>
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuRadioGroup
          value={checked ?? "\u0000none"}
          onValueChange={(value) => onSelectedLocationIdsChange(value === ALL ? new Set() : new Set([value]))}
        >
          <DropdownMenuRadioItem value={ALL}>All Locations</DropdownMenuRadioItem>
          {allLocations.map((l) => (
            <DropdownMenuRadioItem key={l.locationId} value={l.locationId}>
              {l.locationName}
            </DropdownMenuRadioItem>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
