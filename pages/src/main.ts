// The overlay page.
import { getVersion } from './shared';

const app = document.getElementById('app');
if (app) app.dataset.page = 'overlay';
void getVersion()
  .then((v) => {
    if (app) app.dataset.version = v;
  })
  .catch(() => undefined);
