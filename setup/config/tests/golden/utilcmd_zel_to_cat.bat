#!/bin/csh -f
set rundir="$cwd"
set fullscrname="$0"
set fullscrname=`ls -l $fullscrname | awk '{print $NF}'`
set scrname="$fullscrname:t"
set fullscrpath=$fullscrname:h
if ($fullscrpath == $fullscrname) then
    set fullscrpath=$cwd
else
    cd $fullscrpath
    set fullscrpath=$cwd
endif
cd $rundir
set zeldir="$fullscrpath:h"
setenv ZELDIR $zeldir

setenv ZEL_DIRECTORY $zeldir
setenv MALLOCTYPE 3.1
exec $zeldir/ibm_rs6000/obj/zel_to_cat $*
