// The hub's start-up: cached run and friends first, then the tabs, the
// settings wiring, the event listeners, the first load and the buttons.
import { loadAuth, loadConfig, loadFriendsCache, loadLastRun, saveConfig, syncLocalStore } from '../shared';
import { bindAppearanceControls, fillConfigControls, fillOfflineQueueInfo, loadMonitors } from './appearance';
import { bindItemStudio, renderItemStudio } from './itemStudio';
import { bindKillButton } from './killRun';
import { bindRankingButtons, loadHallOfFame, loadRanking } from './ranking';
import {
  listenToRunChanges,
  reload,
  reloadEverything,
  reloadRunMailboxFriends,
  reloadUnlessFresh,
  setHubLoaders,
} from './reload';
import { loadRun } from './runLoad';
import { followRunChanges } from './runFollow';
import { renderRunStatus } from './runView';
import { listenDuringStart } from './shellEvents';
import { bindSettingsButtons, fillSettingsFields, startSettingsTab } from './settingsTab';
import { bindCodeButtons } from './social/codes';
import { bindFriendButtons, loadFriends, renderFriendList } from './social/friends';
import { bindMailboxButtons, loadMailbox } from './social/mailbox';
import { bindPublicVisitButtons } from './social/publicVisit';
import { bindVisitControls, updateVisitControls } from './social/visits';
import { hubState } from './state';
import { bindStatusButtons, labelActionButtons } from './statusActions';
import { setupTabs } from './tabs';

const SOCIAL_FRESH_MS = 3000;
const FOCUS_FRESH_MS = 4000;
const VISIT_CONTROLS_REFRESH_MS = 1000;

let visitControlsTimer: ReturnType<typeof setInterval> | null = null;

function onTabSwitch(key: string): void {
  if (key === 'social') reloadUnlessFresh(SOCIAL_FRESH_MS);
  if (key === 'ranking') void reload('ranking', 'hallOfFame');
  if (key === 'settings') fillOfflineQueueInfo();
}

function onConfigUpdated(payload: unknown): void {
  const changes = typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>) : {};
  fillConfigControls(saveConfig({ ...loadConfig(), ...changes }));
}

function onWindowFocus(): void {
  fillConfigControls(loadConfig());
  reloadUnlessFresh(FOCUS_FRESH_MS);
}

export async function bootHub(): Promise<void> {
  labelActionButtons();
  setHubLoaders({
    run: loadRun,
    mailbox: loadMailbox,
    friends: loadFriends,
    ranking: loadRanking,
    hallOfFame: loadHallOfFame,
  });
  await syncLocalStore();
  const runId = loadAuth()?.runId || null;
  const cachedRun = loadLastRun(runId);
  if (cachedRun) {
    hubState.currentRun = cachedRun;
    renderRunStatus(cachedRun, true);
  }
  const cachedFriends = loadFriendsCache(runId);
  if (cachedFriends.length > 0) renderFriendList(cachedFriends, true);

  setupTabs(onTabSwitch);

  bindAppearanceControls();
  bindItemStudio();
  void loadMonitors();
  void renderItemStudio();

  const config = loadConfig();
  fillConfigControls(config);
  fillSettingsFields(config);

  await startSettingsTab();

  await listenDuringStart('config-updated', onConfigUpdated);
  await listenToRunChanges();
  await listenDuringStart('server-recovered', () => void reloadEverything());
  // The overlay lost the server: the hub's loads find the same and show the offline state.
  await listenDuringStart('server-unreachable', () => void reloadRunMailboxFriends());
  followRunChanges();
  window.addEventListener('focus', onWindowFocus);

  await reloadEverything();

  if (visitControlsTimer !== null) clearInterval(visitControlsTimer);
  visitControlsTimer = setInterval(updateVisitControls, VISIT_CONTROLS_REFRESH_MS);

  bindStatusButtons();
  bindCodeButtons();
  bindPublicVisitButtons();
  bindMailboxButtons();
  bindFriendButtons();
  bindVisitControls();
  bindRankingButtons();
  bindSettingsButtons();
  bindKillButton();
}
