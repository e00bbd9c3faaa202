// A realistic workspace of about 40 MiB: projects with assets, checklist
// records, measurements, findings, audit entries and base64 photographs.
// Deterministic, so every run measures the same bytes.
const MODULES = ['pv', 'inverter', 'sts', 'ess', 'ems', 'pem'];
const STAGES = ['site', 'cold', 'hot'];
const STATUSES = ['pending', 'pass', 'pass', 'pass', 'fail', 'na'];
const WORDS = ('revisión inspección conexión terminal apriete torque aislamiento polaridad string módulo ' +
  'inversor tablero puesta tierra medición tensión corriente resistencia señalética cableado ' +
  'protección fusible seccionador batería temperatura ventilación comunicación alarma').split(' ');

function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

export function realisticWorkspace(targetBytes = 40 * 1024 * 1024 - 4096, seed = 7) {
  const rnd = random(seed);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const text = (n) => Array.from({ length: n }, () => pick(WORDS)).join(' ');
  const uuid = () => 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, () => Math.floor(rnd() * 16).toString(16));
  const stamp = () => new Date(Date.UTC(2026, 9, 1) + Math.floor(rnd() * 6e9)).toISOString();
  const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  const pool = Array.from({ length: 1 << 19 }, () => B64[Math.floor(rnd() * 64)]).join('');
  const photo = (bytes) => {
    const start = Math.floor(rnd() * (pool.length - bytes));
    return `data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ${pool.slice(start, start + bytes)}`;
  };

  const projects = [];
  let size = 0;
  while (size < targetBytes) {
    const assets = [];
    const records = [];
    for (const module of MODULES) {
      for (let a = 0; a < 2; a += 1) {
        const asset = { id: `asset-${uuid()}`, module, name: `${module.toUpperCase()} ${a + 1}`, optional: module === 'sts',
          applicable: true, naReason: '', createdAt: stamp(), manufacturer: 'Fabricante', model: 'M-200', serial: uuid().slice(0, 8),
          location: text(3), documentation: text(6) };
        assets.push(asset);
        for (const stage of STAGES) {
          for (let r = 0; r < 12; r += 1) {
            const kind = r % 4 === 0 ? 'measurement' : 'check';
            const record = { id: `record-${uuid()}`, checklistId: `${module}-${stage}-${r + 1}`, assetId: asset.id, module, stage, kind,
              critical: r % 5 === 0, status: pick(STATUSES), title: text(5), description: text(18), category: text(2),
              sourceIds: ['iec-62446-1', 'nch-elec-4'], referenceCriterion: text(8),
              measurement: kind === 'measurement' ? { value: (rnd() * 1000).toFixed(2), unit: 'V', min: 0, max: 1000,
                criterion: { type: 'range', min: 0, max: 1000 } } : null,
              responsible: 'Ingeniera de comisionamiento', date: '2026-10-12', notes: text(10), evidenceNote: '',
              evidenceFiles: [], updatedAt: stamp() };
            if (rnd() < 0.05) {
              record.evidenceFiles.push({ id: uuid(), name: `foto-${r}.jpg`, type: 'image/jpeg',
                size: 90_000, addedAt: stamp(), dataUrl: photo(60_000 + Math.floor(rnd() * 120_000)) });
            }
            records.push(record);
          }
        }
      }
    }
    const project = { schemaVersion: 1, id: `project-${uuid()}`, name: `Planta ${projects.length + 1}`, site: text(4),
      responsible: 'Ingeniera de comisionamiento', readinessRevision: 2, createdAt: stamp(), updatedAt: stamp(), assets, records,
      findings: Array.from({ length: 10 }, () => ({ id: uuid(), title: text(6), severity: 'major', state: 'open', history: [] })),
      audit: Array.from({ length: 40 }, () => ({ at: stamp(), by: 'Ingeniera', action: text(4) })),
      authorization: { operator: '', authorizedAt: '' }, closedAt: '', closedBy: '' };
    const json = JSON.stringify(project);
    if (size + Buffer.byteLength(json) + 200 > targetBytes) break;
    projects.push(json);
    size += Buffer.byteLength(json) + 1;
  }
  const first = JSON.parse(projects[0]).id;
  return `{"schemaVersion":1,"projects":[${projects.join(',')}],"activeId":"${first}","savedAt":"${stamp()}"}`;
}
