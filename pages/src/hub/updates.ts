// The settings tab's version line, update check and installation.
//   await runUpdateCheck();
import { getVersion, invoke, loadConfig, type UpdateInfo } from '../shared';
import { byId, setHidden, setText } from './dom';
import { errorMessage } from './toast';

const UP_TO_DATE = 'Du hast bereits die neueste Version.';

export async function fillVersionLine(): Promise<void> {
  try {
    setText('appVersionInfo', `Installierte Version: v${await getVersion()}`);
  } catch {
    setText('appVersionInfo', 'Installierte Version: Dev');
  }
}

/** The status line for an offered release. */
export function updateAvailableText(info: UpdateInfo): string {
  const notes = info.notes ? `(${info.notes})` : '';
  return `Update v${info.version} verfügbar! ${notes}`;
}

/** Checks for an update and shows the result; never rejects. */
export async function runUpdateCheck(): Promise<void> {
  setText('updateStatusText', 'Suche nach Updates…');
  setHidden('btnInstallUpdate', true);
  try {
    const info = await invoke('check_app_update', { apiBaseUrl: loadConfig().apiBaseUrl });
    if (!info) {
      setText('updateStatusText', UP_TO_DATE);
      return;
    }
    setText('updateStatusText', updateAvailableText(info));
    const button = byId('btnInstallUpdate');
    if (button) button.textContent = `v${info.version} installieren & neu starten`;
    setHidden('btnInstallUpdate', false);
  } catch (err) {
    setText('updateStatusText', `Update-Prüfung fehlgeschlagen: ${errorMessage(err)}`);
  }
}

/** Downloads and starts the installer; a successful installation ends the program. */
export async function installUpdate(): Promise<void> {
  setText('updateStatusText', 'Lade Update herunter und installiere…');
  try {
    const installed = await invoke('install_app_update', { apiBaseUrl: loadConfig().apiBaseUrl });
    if (installed === false) {
      // Nothing newer was offered any more: say so instead of leaving the line on "installing".
      setText('updateStatusText', UP_TO_DATE);
      setHidden('btnInstallUpdate', true);
    }
  } catch (err) {
    setText('updateStatusText', `Installation fehlgeschlagen: ${errorMessage(err)}`);
  }
}
