// The hub page: settings, social features, ranking and hall of fame.
import './shared';
import '../styles/hub.css';
import { bootHub } from './hub/boot';

void bootHub();
