# Blanks out the processor-time readings of trajid's console and record files, which differ
# from run to run, so that two runs can be compared byte for byte: sed -E -f mask_times.sed
s/(This run started at) *[-0-9.Ee+]+ /\1 <t> /
s/(centroids in) *[-0-9.Ee+*]+ (seconds)/\1 <t> \2/
s/(frames in) *[-0-9.Ee+*]+ +(seconds)/\1 <t> \2/
s/(time=) *[-0-9.Ee+*]+/\1<t>/
s/(fs_time=) *[-0-9.Ee+*]+/\1<t>/
s/(start_calc_time=) *[-0-9.Ee+*]+/\1<t>/
s/^( *[0-9]+  Vs= *[-0-9.*]+  tr= *[0-9]+  time=).*/\1<t>/
