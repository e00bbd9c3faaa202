// The view functions by view id; any unknown id shows the overview.
import { overview } from './overview.js';
import { assetsView } from './assets.js';
import { checklistView } from './checklist.js';
import { findingsView } from './findings.js';
import { reportView } from './report.js';
import { projectsView } from './projects.js';
import { guideView } from './guide.js';
import { galleryView } from './gallery.js';

export const VIEWS = {
  overview,
  assets: assetsView,
  site: (p) => checklistView(p, 'site'),
  cold: (p) => checklistView(p, 'cold'),
  hot: (p) => checklistView(p, 'hot'),
  findings: findingsView,
  evidence: galleryView,
  report: reportView,
  projects: projectsView,
  guide: guideView,
};
