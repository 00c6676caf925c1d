// The overlay's visit-text refresh: at start, every 900 s and after the game
// server answers again. Only an update is logged.
//   void refreshVisitTexts();
import { diagLog } from './feedback';
import { fetchVisitTexts } from './visitTextCatalog';

export { pickVisitText } from './visitTextCatalog';

/** Fetches the visit texts when the server has a newer version. */
export async function refreshVisitTexts(): Promise<void> {
  const result = await fetchVisitTexts();
  if (result.status === 'updated') diagLog(`visitTexts: updated version=${result.version}`);
}
