// Hook for the overlay's periodic update check. The start-up already runs it
// on its schedule; until the check is built it does nothing.
//   void overlayUpdateCheck();

/** Asks the native side for an update and tells the user about one. */
export async function overlayUpdateCheck(): Promise<void> {}
