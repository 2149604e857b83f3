import { useState } from "react";
import type { Layout } from "react-resizable-panels";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { ResizableHandle, ResizablePanel, ResizablePanelGroup } from "@/components/ui/resizable";
import { TooltipProvider } from "@/components/ui/tooltip";
import { Composer } from "@/features/composer/Composer";
import { composerPropsFor } from "@/features/composer/threadComposer";
import { ConversationList } from "@/features/conversations/ConversationList";
import { NewMessageDialog } from "@/features/newMessage/NewMessageDialog";
import { SettingsDialog } from "@/features/settings/SettingsDialog";
import { signOutAndReload } from "@/features/settings/signOut";
import { ThreadView } from "@/features/thread/ThreadView";
import type { Location } from "@/lib/types";
import { useInboxState } from "./inboxState";
import {
  DETAIL_MIN,
  fitPanelLayout,
  isNavCollapsedSize,
  LIST_MIN,
  loadPanelLayout,
  NAV_COLLAPSED,
  NAV_MAX,
  NAV_MIN,
  savePanelLayout,
  type PanelLayout,
} from "./panelLayout";
import { Sidebar } from "./Sidebar";
import { UpdateBanner } from "./UpdateBanner";
import { useReturnFocus } from "./useReturnFocus";
import { useUpdateFlow } from "./useUpdateFlow";

export interface DezarWindowProps {
  /** At least one location. */
  locations: Location[];
}

const pct = (n: number) => `${n}%`;

export function DezarWindow({ locations }: DezarWindowProps) {
  const [startLayout] = useState<PanelLayout>(() => loadPanelLayout());
  const [fittedLayout] = useState<Layout>(() => ({ ...fitPanelLayout(startLayout) }));
  const [navCollapsed, setNavCollapsed] = useState(() => startLayout.nav <= 5);
  const [newMessageOpen, setNewMessageOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const inbox = useInboxState(locations);
  const updates = useUpdateFlow();
  const dialogOpener = useReturnFocus();

  // Written when the layout settles (first layout, end of a drag, a keyboard move), never mid-drag.
  const onLayoutChanged = (layout: Layout) => {
    const { nav, list, detail } = layout;
    if (typeof nav === "number" && typeof list === "number" && typeof detail === "number") {
      savePanelLayout({ nav, list, detail });
    }
  };

  return (
    <TooltipProvider delayDuration={0}>
      <div className="flex h-full flex-col">
        {updates.banner && (
          <UpdateBanner
            result={updates.banner}
            installing={updates.installing}
            onInstall={updates.install}
            onDismiss={updates.dismiss}
          />
        )}
        <ResizablePanelGroup
          orientation="horizontal"
          className="min-h-0 flex-1"
          defaultLayout={fittedLayout}
          onLayoutChanged={onLayoutChanged}
        >
          <ResizablePanel
            id="nav"
            minSize={pct(NAV_MIN)}
            maxSize={pct(NAV_MAX)}
            collapsible
            collapsedSize={pct(NAV_COLLAPSED)}
            onResize={(size) => setNavCollapsed(isNavCollapsedSize(size.asPercentage))}
          >
            <div className="flex h-full flex-col overflow-hidden">
              <Sidebar
                collapsed={navCollapsed}
                filter={inbox.filter}
                onFilterChange={inbox.setFilter}
                onCompose={(opener) => {
                  dialogOpener.remember(opener);
                  setNewMessageOpen(true);
                }}
                onOpenSettings={(opener) => {
                  dialogOpener.remember(opener);
                  setSettingsOpen(true);
                }}
              />
            </div>
          </ResizablePanel>
          <ResizableHandle />
          <ResizablePanel id="list" minSize={pct(LIST_MIN)}>
            <ConversationList
              allLocations={locations}
              activeLocations={inbox.activeLocations}
              selectedLocationIds={inbox.chosenLocationIds}
              onSelectedLocationIdsChange={inbox.setChosenLocationIds}
              filter={inbox.filter}
              selectedId={inbox.selected?.id ?? null}
              onSelect={inbox.select}
            />
          </ResizablePanel>
          <ResizableHandle />
          <ResizablePanel id="detail" minSize={pct(DETAIL_MIN)}>
            {inbox.selected !== null && (
              <ThreadView
                locationId={inbox.currentLocationId}
                conversation={inbox.selected}
                onDeleted={inbox.onDeleted}
                renderComposer={(context) => <Composer {...composerPropsFor(context)} />}
              />
            )}
            {inbox.selected === null && (
              <main className="flex h-full items-center justify-center">
                <p className="text-center text-sm text-muted-foreground">Select a conversation to read it</p>
              </main>
            )}
          </ResizablePanel>
        </ResizablePanelGroup>
      </div>

      <Dialog open={newMessageOpen} onOpenChange={setNewMessageOpen}>
        <DialogContent
          showCloseButton={false}
          className="gap-0 p-0 sm:max-w-[32rem]"
          aria-describedby={undefined}
          onCloseAutoFocus={dialogOpener.giveBack}
        >
          <NewMessageDialog
            locations={locations}
            initialLocationId={inbox.currentLocationId}
            onSent={() => setNewMessageOpen(false)}
            onClose={() => setNewMessageOpen(false)}
          />
        </DialogContent>
      </Dialog>

      <Dialog open={settingsOpen} onOpenChange={setSettingsOpen}>
        <DialogContent
          className="max-h-[85vh] overflow-y-auto sm:max-w-[28rem]"
          aria-describedby={undefined}
          onCloseAutoFocus={dialogOpener.giveBack}
        >
          <DialogHeader>
            <DialogTitle>Settings</DialogTitle>
          </DialogHeader>
          <SettingsDialog onSignOut={signOutAndReload} initialTab="general" />
        </DialogContent>
      </Dialog>
    </TooltipProvider>
  );
}
