// Who publishes the app, for the About tab's links and footer.
export const PUBLISHER = {
  name: "Quarnfeld",
  site: "https://quarnfeld.cc",
  supportEmail: "support@quarnfeld.cc",
} as const;
