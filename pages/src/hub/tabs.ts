// The tab bar: one active tab button and panel at a time.
//   setupTabs((key) => console.log(key));  activateTab('settings');

export function setupTabs(onSwitch: (key: string) => void): void {
  const buttons = Array.from(document.querySelectorAll<HTMLElement>('#tabs .tab'));
  for (const button of buttons) {
    button.addEventListener('click', () => {
      const key = button.dataset.tab ?? '';
      for (const other of document.querySelectorAll('.tab, .panel')) other.classList.remove('active');
      button.classList.add('active');
      document.getElementById(`tab-${key}`)?.classList.add('active');
      onSwitch(key);
    });
  }
}

/** Activates a tab exactly as a click on its button does. */
export function activateTab(key: string): void {
  const button = Array.from(document.querySelectorAll<HTMLElement>('#tabs .tab')).find(
    (b) => b.dataset.tab === key,
  );
  button?.click();
}
