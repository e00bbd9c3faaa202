import { APP_VERSION } from './catalogue/version.js';

window.VLCommissioning = { version: APP_VERSION };
