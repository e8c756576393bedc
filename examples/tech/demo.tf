; demo.tf - a small two-metal technology for the qel_zun examples.
; Written for this project; not a real process. Units are micrometres.
; It uses every section the loader reads; other sections (techDisplays
; below) are passed over.

controls(
 techParams(
 ;( parameter      value )
  ( technology     "demo2m" )
  ( mfgGrid        0.005 )
 ) ;techParams
) ;controls

layerDefinitions(
 techPurposes(
 ;( PurposeName    Purpose#   Abbreviation )
  ( drawing        252        drw )
  ( pin            251        pin )
 ) ;techPurposes

 techLayers(
 ;( LayerName      Layer#     Abbreviation )
  ( NWELL          1          NW   )
  ( ACTIVE         2          OD   )
  ( POLY           10         PO   )
  ( CONT           20         CO   )
  ( METAL1         31         M1   )
  ( METAL2         32         M2   )
  ( VIA1           50         V1   )
  ( BOUNDARY       235 )
 ) ;techLayers

 techLayerPurposePriorities(
  ( NWELL   drawing )
  ( METAL1  drawing )
  ( METAL1  pin )
 ) ;techLayerPurposePriorities

 techDisplays(
 ;( LayerName  Purpose  Packet  Vis Sel Con2ChgLy DrgEnbl Valid )
  ( METAL1     drawing  m1     t   t   t         t       t )
  ( BOUNDARY   drawing  "(bd)" t   nil t         nil     t )
 ) ;techDisplays
) ;layerDefinitions

layerRules(
 viaLayers(
 ;( bottom  cut   top )
  ( POLY    CONT  METAL1 )
  ( METAL1  VIA1  METAL2 )
 ) ;viaLayers

 streamLayers(
 ;( ( layer purpose )      stream  datatype  translate )
  ( ( "NWELL"  "drawing" )  1      0         t )
  ( ( "METAL1" "drawing" )  31     0         t )
  ( ( "METAL1" "pin" )      31     2         t )
  ( ( "METAL2" "drawing" )  32     0         t )
  ( BOUNDARY                235    0         nil )
 ) ;streamLayers

 layerFunctions(
 ;( layer   function  mask )
  ( NWELL   "nwell" )
  ( ACTIVE  "diff" )
  ( POLY    "poly" )
  ( CONT    "cut" )
  ( METAL1  "metal"   1 )
  ( METAL2  "metal"   2 )
  ( VIA1    "cut" )
 ) ;layerFunctions
) ;layerRules

physicalRules(
 mfgGridResolution(
  ( 0.005 )
 ) ;mfgGridResolution

 spacingRules(
 ;( rule        layer1    layer2    value )
  ( minWidth    "NWELL"             0.6 )
  ( minSpacing  "NWELL"             0.6 )
  ( minWidth    "ACTIVE"            0.15 )
  ( minSpacing  "ACTIVE"            0.2 )
  ( minWidth    "POLY"              0.1 )
  ( minSpacing  "POLY"              0.14 )
  ( minSpacing  "POLY"    "ACTIVE"  0.05 )
  ( minWidth    "CONT"              0.1 )
  ( minSpacing  "CONT"              0.12 )
  ( minWidth    "METAL1"            0.12 )  ; M1.W.1
  ( minSpacing  "METAL1"            0.12 )  ; M1.S.1
  ( minNotch    "METAL1"            0.12 )
  ( minArea     "METAL1"            0.05 )
  ( minWidth    "VIA1"              0.13 )
  ( minSpacing  "VIA1"              0.15 )
  ( minWidth    "METAL2"            0.14 )
  ( minSpacing  "METAL2"            0.14 )
  ( minArea     "METAL2"            0.0576 )
 ) ;spacingRules

 orderedSpacingRules(
 ;( rule          outer     inner   value )
  ( minEnclosure  "NWELL"   "ACTIVE"  0.3 )
  ( minEnclosure  "METAL1"  "CONT"    0.005 )
  ( minEnclosure  "METAL1"  "VIA1"    0.04 )
  ( minEnclosure  "METAL2"  "VIA1"    0.04 )
 ) ;orderedSpacingRules
) ;physicalRules

electricalRules(
 characterizationRules(
 ;( rule        layer     value )
  ( sheetRes    "POLY"    8.0 )
  ( sheetRes    "METAL1"  0.08 )
  ( sheetRes    "METAL2"  0.06 )
  ( contactRes  "CONT"    12.0 )
  ( contactRes  "VIA1"    5.0 )
  ( areaCap     "METAL1"  3.8e-05 )  ; not a resistance: ignored
 ) ;characterizationRules
) ;electricalRules
