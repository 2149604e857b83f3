import { InfoIcon, SettingsIcon, SparklesIcon } from "lucide-react";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import { AboutTab } from "./AboutTab";
import { AiSettingsTab } from "./AiSettingsTab";
import { GeneralTab } from "./GeneralTab";

export type SettingsTab = "general" | "ai" | "about";

export interface SettingsDialogProps {
  onSignOut: () => Promise<void> | void;
  initialTab?: SettingsTab;
}

export function SettingsDialog({ onSignOut, initialTab = "general" }: SettingsDialogProps) {
  return (
    <Tabs defaultValue={initialTab} className="min-w-0 gap-6">
      <TabsList>
        <TabsTrigger value="general">
          <SettingsIcon aria-hidden />
          General
        </TabsTrigger>
        <TabsTrigger value="ai">
          <SparklesIcon aria-hidden />
          AI Assistant
        </TabsTrigger>
        <TabsTrigger value="about">
          <InfoIcon aria-hidden />
          About
        </TabsTrigger>
      </TabsList>
      <TabsContent value="general">
        <GeneralTab onSignOut={onSignOut} />
      </TabsContent>
      <TabsContent value="ai">
        <AiSettingsTab />
      </TabsContent>
      <TabsContent value="about">
        <AboutTab />
      </TabsContent>
    </Tabs>
  );
}
