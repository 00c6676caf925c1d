// Hook for the visit texts the guests speak, fetched from the game server.
// The overlay core already calls this; until visit texts are built it does
// nothing.
//   void refreshVisitTexts();

/** Fetches the visit texts when the server has a newer version. */
export async function refreshVisitTexts(): Promise<void> {}
