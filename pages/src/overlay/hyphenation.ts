// Loads the German hyphenation patterns before the first speech bubble needs
// them. The engine reads them on the page's own thread the first time it lays
// out a hyphenated German word, which holds every animation and event for
// seconds on a busy machine; one hidden word laid out right after the first
// drawing takes that pause before anyone pats the pet.
//   warmHyphenation();
export function warmHyphenation(): void {
  const probe = document.createElement('div');
  probe.lang = 'de';
  probe.setAttribute('aria-hidden', 'true');
  probe.style.cssText =
    'position:fixed;left:-10000px;top:0;width:3ch;visibility:hidden;-webkit-hyphens:auto;hyphens:auto';
  probe.textContent = 'Silbentrennung';
  document.body.appendChild(probe);
  void probe.offsetHeight;
  probe.remove();
}
