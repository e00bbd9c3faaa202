// Equipment families a project can hold, with the scope note shown beside the templates.
import { deepFreeze } from './freeze.js';

export const EQUIPMENT_TYPES = deepFreeze([
  {
    id: 'pv',
    label: 'Paneles FV',
    description: 'Módulos fotovoltaicos, estructuras, strings y circuitos asociados.',
  },
  {
    id: 'inverter',
    label: 'Inversores / PCS',
    description: 'Inversores FV o convertidores bidireccionales según el modelo. Un inversor FV no se presume compatible con baterías.',
  },
  {
    id: 'sts',
    label: 'STS / transformadores',
    description: 'Estación transformadora opcional y celdas asociadas. Aquí STS significa Smart Transformer Station; no transferencia estática.',
  },
  {
    id: 'ess',
    label: 'ESS / BESS',
    description: 'Almacenamiento de energía, baterías, BMS y servicios de seguridad y refrigeración.',
  },
  {
    id: 'ems',
    label: 'EMS',
    description: 'Sistema de gestión de energía, medición, comunicaciones y control.',
  },
  {
    id: 'pem',
    label: 'PEM integrada',
    description: 'Puesta en marcha integrada: preparación, pruebas del conjunto y entrega. Interpretación de PEM usada en esta plantilla.',
  },
]);
