/* The functions of the PNP family's vendor library PNPDLL that the application binds, in the
 * library's order, each with the number of text arguments it takes. Every one returns a text,
 * "OK" meaning success. Plain preprocessor list, so the application's binding and the stand-in
 * library (tools/pnpdll) are made from the same names:
 *   #define X(nombre, argumentos) ...
 *   QV_PNP_FUNCIONES(X)
 * The application calls PFSerial, PFabrepuerto, PFcierrapuerto, PFabrefiscal, PFDevolucion,
 * PFrenglon, PFTfiscal, PFtotal, PFrepz and PFrepx; the rest are bound only. */
#ifndef QV_FISCAL_PNP_FUNCIONES_H
#define QV_FISCAL_PNP_FUNCIONES_H

#define QV_PNP_FUNCIONES(X) \
  X(PFabrefiscal, 2)        \
  X(PFtotal, 0)             \
  X(PFrepz, 0)              \
  X(PFrepx, 0)              \
  X(PFrenglon, 4)           \
  X(PFabrepuerto, 1)        \
  X(PFcierrapuerto, 0)      \
  X(PFDisplay950, 1)        \
  X(PFAbreNF, 0)            \
  X(PFLineaNF, 1)           \
  X(PFCierraNF, 0)          \
  X(PFCortar, 0)            \
  X(PFTfiscal, 1)           \
  X(PFparcial, 0)           \
  X(PFSerial, 0)            \
  X(PFtoteconomico, 0)      \
  X(PFCancelaDoc, 2)        \
  X(PFGaveta, 0)            \
  X(PFDevolucion, 6)        \
  X(PFSlipON, 0)            \
  X(PFSLIPOFF, 0)           \
  X(PFestatus, 1)           \
  X(PFreset, 0)             \
  X(PFendoso, 4)            \
  X(PFvalida675, 4)         \
  X(PFCheque2, 9)           \
  X(PFcambiofecha, 2)       \
  X(PFcambiatasa, 3)        \
  X(PFBarra, 1)             \
  X(PFVoltea, 0)            \
  X(PFLeereloj, 0)          \
  X(PFrepMemNF, 3)          \
  X(PFRepMemoriaNumero, 3)  \
  X(PFCambtipoContrib, 1)   \
  X(PFultimo, 0)            \
  X(PFTipoImp, 1)

/* Most text arguments any of them takes. */
#define QV_PNP_MAX_ARGUMENTOS 9

#endif
