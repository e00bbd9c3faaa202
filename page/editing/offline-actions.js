// Actions of the install guidance and the portable copy.
import { installModal, copyInstallLink, downloadPortable } from '../offline/install.js';

export const actions = {
  install: () => installModal(),
  'copy-install-link': () => copyInstallLink(),
  portable: () => downloadPortable(),
  // The install address field selects its whole text when clicked, ready to copy.
  'select-all': (element) => element.select(),
};
export const forms = {};
