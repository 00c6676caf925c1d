// The hub page.
import '../styles/hub.css';
import { getVersion } from './shared';

const app = document.getElementById('app');
if (app) app.dataset.page = 'hub';
void getVersion()
  .then((v) => {
    if (app) app.dataset.version = v;
  })
  .catch(() => undefined);
